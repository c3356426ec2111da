// The fx player: plays the project it carries, appended to its executable by
// fxtool pack or else built into it.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "app/carried_project.h"
#include "app/player.h"
#include "platform/executable.h"
#include "platform/window.h"

// The project and shaders built into the executable. A size of 0 means the build put no project
// in.
extern "C" const uint8_t fxProjectData[];
extern "C" const uint64_t fxProjectSize;
extern "C" const uint8_t fxShadersData[];
extern "C" const uint64_t fxShadersSize;

int main(int, char**) {
  fx::PlayerOptions options;
  options.compressedProject = true;
  std::vector<uint8_t> packed, shaders;
  std::string error;
  std::FILE* self = fx::platform::OpenOwnExecutable();
  // An appended trailer takes precedence over the built-in project. The file is closed as soon as
  // the trailer has been read into the vectors.
  const fx::TrailerStatus trailer = fx::ReadProjectTrailer(self, packed, shaders, error);
  if (self != nullptr) std::fclose(self);
  switch (trailer) {
    case fx::TrailerStatus::Found:
      // The span refers to shaders, which lives until main returns.
      options.storedShaders = shaders;
      return fx::RunPlayer(packed, options);
    // A damaged trailer is refused outright, with no fallback to the built-in project.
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
  options.storedShaders = std::span<const uint8_t>(fxShadersData, fxShadersSize);
  return fx::RunPlayer(std::span<const uint8_t>(fxProjectData, fxProjectSize), options);
}
