// The player: start-up, the main loop and its exits.
#pragma once

#include <cstdint>
#include <span>

namespace fx {

constexpr int kTimeLimitSeconds = 205;

// What a finished playback reports to its caller.
struct PlayerReport {
  bool audioDevice = false;   // false: played silently
  int64_t lateAudioBlocks = 0;  // blocks the device read before the runs wrote them
};

struct PlayerOptions {
  bool fullscreen = true;
  int width = 1280, height = 720;  // when not full screen
  double timeLimitSeconds = kTimeLimitSeconds;
  int32_t startFrame = 0;  // playback starts at this frame (the clock's basePosition)
  bool vsync = true;
  PlayerReport* report = nullptr;  // filled when the player ends, when given
};

// Exit codes beyond the ordinary 0.
constexpr int kExitNoWindow = 1;
constexpr int kExitInvalidProject = 2;
constexpr int kExitNoDevice = 3;

// Opens the window, loads and checks the project, and plays it until Escape,
// close or the time limit. Returns the process exit code.
int RunPlayer(std::span<const uint8_t> project, const PlayerOptions& options);

}  // namespace fx
