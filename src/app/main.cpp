// The fx player: plays the project carried inside its own executable.
#include <cstdint>
#include <span>

#include "app/player.h"

extern "C" const uint8_t fxProjectData[];
extern "C" const uint64_t fxProjectSize;

int main(int, char**) {
  fx::PlayerOptions options;
  options.compressedProject = true;
  return fx::RunPlayer(std::span<const uint8_t>(fxProjectData, fxProjectSize), options);
}
