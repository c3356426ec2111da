// The player: start-up, the main loop and its exits.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gpu/gpu_state.h"

namespace fx {

constexpr int kTimeLimitSeconds = 205;

// What a finished playback reports to its caller.
struct PlayerReport {
  bool audioDevice = false;   // false: played silently
  // Played through a real sound device at its own pace; false under SDL's dummy
  // or disk driver, whose late blocks measure nothing.
  bool soundDevice = false;
  std::string audioDriver;    // SDL's name of it, empty without one
  bool music = false;         // the project wrote sound
  int64_t lateAudioBlocks = 0;  // blocks the device read before the runs wrote them
  int64_t firstLateAudioBlock = -1;  // its audio frame, -1 for none
  int64_t audioBlocksPlayed = 0;
  int64_t frames = 0;         // frames run
  double seconds = 0.0;       // on the player's clock
  double longestFrameGapMs = 0.0;  // between the starts of two frames that ran, after start-up
};

// A start puts the first picture exactly at its frame, where a Call window that
// ends there still runs (both ends count), as does the window starting there.
// A play-through reaches a frame a little after its start, where only the later
// window runs: a start this far inside the frame shows that picture. It is far
// smaller than any clock step between a frame's reading and the next run's, so
// the runs after the start, and their sound, are those of a start at the frame.
constexpr double kInsideStartFrame = 1.0 / (1 << 30);
// The tools' start: frame 0 as the player starts, any later frame as a
// play-through reaches it.
inline double StartInside(int64_t frame) { return frame > 0 ? kInsideStartFrame : 0.0; }

struct PlayerOptions {
  bool fullscreen = true;
  int width = 1280, height = 720;  // when not full screen
  double timeLimitSeconds = kTimeLimitSeconds;
  int32_t startFrame = 0;  // playback starts at this frame (the clock's basePosition)
  // Added to the start position (the tools' choice, never the player's):
  // StartInside shows the start frame as a play-through shows it.
  double startInside = 0.0;
  bool vsync = true;
  // false: the frames run on a device that draws nothing (the window stays
  // empty), which shows whether the sound alone keeps up in real time.
  bool pictures = true;
  PlayerReport* report = nullptr;  // filled when the player ends, when given
  ShaderErrorSink shaderErrors;    // told of shaders that do not compile; the player's own is silent
  // Translations made beforehand (the tools make them in a child process), by text.
  const TranslationCache* translations = nullptr;
  // The tools' translator for texts not translated beforehand. A player has
  // none: it compiles the shaders stored with its project (storedShaders, one
  // zstd frame of a shader store), and refuses a project whose stored shaders
  // do not match its texts.
  platform::gfx::HlslTranslator translate = nullptr;
  std::span<const uint8_t> storedShaders;
  // true: the project is one zstd frame, decompressed straight into the project buffer.
  bool compressedProject = false;
  const char* name = "fx";  // how messages on standard error begin

};

// Exit codes beyond the ordinary 0 (Escape, close, the time limit); the README lists them.
constexpr int kExitNoWindow = 1;        // no window could be opened (no display, or one that cannot be reached)
constexpr int kExitInvalidProject = 2;  // the project cannot be played
constexpr int kExitNoDevice = 3;        // the graphics device could not be made
constexpr int kExitOutOfMemory = 4;     // memory ran out

// Opens the window, loads and checks the project, and plays it until Escape,
// close or the time limit. Returns the process exit code.
int RunPlayer(std::span<const uint8_t> project, const PlayerOptions& options);

}  // namespace fx
