#include "app/timeline.h"

#include "audio/playback.h"
#include "gpu/screen.h"
#include "platform/clock.h"
#include "program/engine.h"

namespace fx {

bool StartClock(Engine& engine) {
  TimelineClock& t = engine.timeline;
  int64_t frequency = 0;
  t.timerFailed = !engine.ticks->Frequency(frequency) || frequency <= 0;
  // Without a frequency the reading would divide by zero; the clock stays at 0
  // instead, so no frame ever comes due (not even the first): the window stays
  // as it opened, and Escape, close and the time limit still end the player.
  t.ticksPerMs = t.timerFailed ? 0.0 : static_cast<double>(frequency) * 0.001;
  t.originTicks = engine.ticks->Counter();
  return !t.timerFailed;
}

double ClockMs(Engine& engine) {
  TimelineClock& t = engine.timeline;
  int64_t elapsed = engine.ticks->Counter() - t.originTicks;
  t.nowMs = t.ticksPerMs > 0.0 ? static_cast<double>(elapsed) / t.ticksPerMs : 0.0;
  return t.nowMs;
}

bool FrameStep(Engine& engine) {
  TimelineClock& t = engine.timeline;
  double now = ClockMs(engine);
  double p = (now - t.startMs) * t.playing * kFramesPerMs + t.basePosition;
  int32_t n = static_cast<int32_t>(p);
  bool due = t.playing == 0 ? now - t.lastFrameMs >= kFrameIntervalMs : n != t.lastFramePosition;
  if (!due) return false;

  t.lastFramePosition = n;
  t.lastFrameMs = now;
  ClearMainDepth(engine);
  RunFrame(engine);
  if (!t.audioStarted) {
    StartPlayback(engine, static_cast<int32_t>(t.basePosition));
    t.audioStarted = true;
  }
  ClockMs(engine);
  PresentFrame(engine);
  return true;
}

}  // namespace fx
