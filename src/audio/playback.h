// Audio output and playback start: the voice that plays the PcmBuffer in place,
// the clearing of the buffers, the pre-roll of three audio frames and the start
// of the voice.
#pragma once

#include <cstdint>

namespace fx {

struct Engine;

// Queues the PcmBuffer on the engine's voice and stops it: nothing plays yet.
// Without a voice the engine runs silently.
void StartAudioOutput(Engine& engine);
// Zeroes the first half of every track buffer and the first 300 seconds of the
// PcmBuffer.
void ClearAudioBuffers(Engine& engine);
// Clears, pre-renders audio frames start .. start + 2, and starts the voice
// playing from the start frame (a negative start plays from 0).
void StartPlayback(Engine& engine, int32_t startFrame);

}  // namespace fx
