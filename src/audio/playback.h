// Playback start: the pre-roll of three audio frames and the start of the voice.
#pragma once

#include <cstdint>

namespace fx {

struct Engine;

void StartPlayback(Engine& engine, int32_t startFrame);

}  // namespace fx
