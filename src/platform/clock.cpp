#include "platform/clock.h"

#include <SDL.h>

namespace fx::platform {

bool SystemTickSource::Frequency(int64_t& ticksPerSecond) {
  ticksPerSecond = static_cast<int64_t>(SDL_GetPerformanceFrequency());
  return ticksPerSecond > 0;
}

int64_t SystemTickSource::Counter() { return static_cast<int64_t>(SDL_GetPerformanceCounter()); }

}  // namespace fx::platform
