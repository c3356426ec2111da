// The frame clock: milliseconds on the platform counter and the frame position
// at 60 frames per second.
#pragma once

#include <cstdint>

namespace fx {

struct Program;

constexpr double kFramesPerMs = 0.06;
constexpr double kFrameIntervalMs = 1000.0 / 60.0;

struct TimelineClock {
  double ticksPerMs = 0.0;
  int64_t originTicks = 0;
  double nowMs = 0.0;
  double startMs = 0.0;
  double lastFrameMs = 0.0;
  int32_t lastFramePosition = 0;
  int32_t playing = 0;
  double basePosition = 0.0;
  double position = 0.0;
  int32_t floorPosition = 0;
  int32_t audioFrame = 0;
  int32_t audioFrameOffset = 0;
  bool restartPending = false;
  int32_t prerolling = 0;
  bool audioStarted = false;
  bool timerFailed = false;  // the counter reported no frequency at start
};

// Starts the clock on program.ticks. Returns false when the counter has no
// frequency; the clock then reads 0 ms until the process ends.
bool StartClock(Program& program);
double ClockMs(Program& program);

}  // namespace fx
