// fxtool live: a window that plays a project from its text, reloads it when a
// file it is made from is saved, and takes the author's keys (transport) and
// clicks (timeline, a track's mute and solo). The player underneath is the one
// `play` uses (LivePlayer restarts it on a reload or a jump); the overlay is
// drawn over its picture, never into it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/live_player.h"
#include "app/engine.h"
#include "tools/live_watch.h"
#include "tools/translate_child.h"

namespace fx::platform {
class AudioVoice;
class TickSource;
class Window;
}  // namespace fx::platform

namespace fx::tools {

class LiveOverlay;

struct LiveOptions {
  std::string fxsPath;
  int width = 1280, height = 720;  // the window
  int32_t startFrame = 0;
  std::string start;  // bar:beat[:row] or a frame, read at the project's tempo; replaces startFrame when given
  // Writes the picture on the screen (RGBA, rows from the top) to a PNG file.
  std::function<bool(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error)> savePng;
  float scale = 1.0f;              // the project renders at scale x the window's size
  bool vsync = true;
  // Restarts draw only the picture they show (about four times faster); off,
  // every start draws its four runs as the player does.
  bool quickStarts = true;
  bool audioDevice = true;         // false: an offline voice that nothing pulls
  platform::TickSource* ticks = nullptr;  // the clock; null = the system's counter
  bool quiet = false;              // no reports on standard error
};

// What the author sees of the song: its tempo and the calls with a time window.
struct SongLayout {
  int16_t tempo = 0;
  double framesPerBar = 60.0;  // four beats at the tempo; a second without one
  struct Span {
    int32_t start = 0, length = 0;
    std::string block;
  };
  std::vector<Span> calls;
  // Each track's name and the frames where its patterns play.
  struct Track {
    std::string name;
    std::vector<std::pair<int32_t, int32_t>> spans;  // first and last frame
  };
  std::vector<Track> tracks;
  int32_t endFrame = 0;  // where the last pattern ends
};
SongLayout ReadSongLayout(const std::vector<uint8_t>& project);

class LiveSession {
 public:
  // Opens the window and plays the project; null with the reason when the
  // window or the device cannot be made or the first build fails.
  static std::unique_ptr<LiveSession> Open(const LiveOptions& options, std::string& error);
  ~LiveSession();

  // One turn of the loop: events, saved files, a frame when one is due. False
  // once the author quit.
  bool Turn();
  int Run();

  // The operations the keys and the timeline ask for.
  void TogglePause();
  void SeekBars(int bars);
  void Seek(int32_t frame);
  void Reload();  // builds again; swaps in what builds, shows what does not
  void SetLoopStart();
  void SetLoopEnd();
  void ToggleLoop();
  // Mute and solo of the tracks for listening, over what the text says; the
  // player starts over at the same frame with them.
  void ToggleMute(int track);
  void ToggleSolo(int track);
  bool Muted(int track) const { return track < static_cast<int>(muted_.size()) && muted_[track]; }
  bool Soloed(int track) const { return track < static_cast<int>(soloed_.size()) && soloed_[track]; }
  // Saves the picture on the screen as frame_NNNNNN.png in the current folder; its name, or "" on failure.
  std::string SavePicture();

  LivePlayer& player() { return *player_; }
  Engine& engine() { return *engine_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  const SongLayout& Song() const { return song_; }
  int64_t Reloads() const { return reloads_; }
  bool Looping() const { return looping_; }
  int32_t LoopStart() const { return loopStart_; }
  int32_t LoopEnd() const { return loopEnd_; }
  bool OverlayShown() const { return overlayShown_; }
  platform::Window& window() { return *window_; }
  LiveOverlay& overlay() { return *overlay_; }
  // Time from noticing a save to the first frame of the new version, in ms (-1 before one).
  double LastReloadMs() const { return lastReloadMs_; }

 private:
  LiveSession() = default;
  void HandleKey(int key);
  void Present();
  int32_t BarOf(int32_t frame) const;
  int32_t BarStart(int32_t bar) const;
  void StartWithMix(int32_t frame);  // the last good version with the author's mute and solo

  LiveOptions options_;
  TranslationServer translator_;  // started before the window, while this process is small
  std::unique_ptr<platform::TickSource> ownTicks_;
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::AudioVoice> voice_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<LivePlayer> player_;
  std::unique_ptr<LiveOverlay> overlay_;
  FileWatcher watcher_;
  std::vector<std::string> watched_;  // the files of the last version that built
  SongLayout song_;
  std::vector<std::string> errors_;
  std::vector<uint8_t> built_;             // the last version that built, as the text says
  std::vector<bool> muted_, soloed_;       // by track, the author's
  int64_t reloads_ = 0;
  bool quit_ = false;
  bool overlayShown_ = true;
  bool looping_ = false;
  int32_t loopStart_ = 0, loopEnd_ = 0;
  bool changePending_ = false;
  std::chrono::steady_clock::time_point lastChange_, reloadStarted_, lastPresent_, builtAt_;
  bool timingReload_ = false;
  double lastReloadMs_ = -1.0;
  // The last reload's parts: the build, the compiles within it, and their number.
  double buildMs_ = 0.0, compileMs_ = 0.0;
  int64_t compiles_ = 0;
  friend class LiveOverlay;
};

}  // namespace fx::tools
