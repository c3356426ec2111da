// The fx player: plays the project it carries, appended to its executable by
// fxtool pack or else built into it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/carried_project.h"
#include "app/player.h"
#include "platform/window.h"

extern "C" const uint8_t fxProjectData[];
extern "C" const uint64_t fxProjectSize;

int main(int, char**) {
  fx::PlayerOptions options;
  options.compressedProject = true;
  std::vector<uint8_t> packed;
  std::string error;
  switch (fx::ReadProjectTrailer("/proc/self/exe", packed, error)) {
    case fx::TrailerStatus::Found:
      return fx::RunPlayer(packed, options);
    case fx::TrailerStatus::Damaged:
      fx::platform::ShowMessage(nullptr, "The project cannot be played: " + error, "project error");
      return fx::kExitInvalidProject;
    case fx::TrailerStatus::None:
      break;
  }
  if (fxProjectSize == 0) {
    fx::platform::ShowMessage(nullptr, "This player carries no project (fxtool pack makes one that does)",
                              "project error");
    return fx::kExitInvalidProject;
  }
  return fx::RunPlayer(std::span<const uint8_t>(fxProjectData, fxProjectSize), options);
}
