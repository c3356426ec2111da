// Audio output and playback start: the voice that plays the PcmBuffer in place,
// the clearing of the buffers, the pre-roll of three audio frames and the start
// of the voice.
#pragma once

#include <cstdint>

namespace fx {

struct AudioContext;

// Queues the PcmBuffer on the engine's voice and stops it: nothing plays yet.
// Without a voice the engine runs silently.
void StartAudioOutput(AudioContext& engine);
// Zeroes the first half of every track buffer and the first 300 seconds of the
// PcmBuffer.
void ClearAudioBuffers(AudioContext& engine);
// Clears, pre-renders audio frames start .. start + 2, and starts the voice
// playing from the start frame (a negative start plays from 0).
void StartPlayback(AudioContext& engine, int32_t startFrame);

}  // namespace fx
