#include "platform/clock.h"

#include <time.h>

namespace fx::platform {

// The monotonic clock in nanoseconds, unslewed (as SDL2's performance counter reads it).
bool SystemTickSource::Frequency(int64_t& ticksPerSecond) {
  ticksPerSecond = 1'000'000'000;
  return true;
}

int64_t SystemTickSource::Counter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace fx::platform
