// The frame step: whether a frame is due on the clock, and running it.
#pragma once

#include "program/timeline_clock.h"

namespace fx {

struct Engine;

// Runs one frame when one is due; returns true when it did.
bool FrameStep(Engine& engine);

}  // namespace fx
