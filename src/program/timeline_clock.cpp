#include "program/timeline_clock.h"

#include "platform/clock.h"
#include "program/program.h"

namespace fx {

bool StartClock(Program& engine) {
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

double ClockMs(Program& engine) {
  TimelineClock& t = engine.timeline;
  int64_t elapsed = engine.ticks->Counter() - t.originTicks;
  t.nowMs = t.ticksPerMs > 0.0 ? static_cast<double>(elapsed) / t.ticksPerMs : 0.0;
  return t.nowMs;
}

}  // namespace fx
