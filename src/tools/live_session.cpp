/*
 * Runs the live tool. Open builds the project once, opens the window, the graphics device, the
 * audio voice and the player, and starts playing. Run then calls Turn until the author quits. Each
 * Turn passes SDL events to the overlay and the key handler, applies the clicks the overlay
 * recorded, waits for saved files to settle before calling Reload, and either steps the player or
 * presents while paused. Reload swaps in only a project that builds and is not empty; otherwise
 * errors_ holds the messages for the overlay while the bytes in built_ keep playing. Mute and solo
 * live only in this session and are written into a copy of built_ each time playback restarts
 * through StartWithMix.
 */
#include "tools/live_session.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <tuple>

#include "app/timeline.h"
#include "gpu/render_device.h"
#include "gpu/screen.h"
#include "platform/audio_voice.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "program/schema.h"
#include "program/validate.h"
#include "tools/fxs/song.h"
#include "tools/live_build.h"
#include "tools/live_overlay.h"
#include "tools/project_file.h"

namespace fx::tools {
namespace {

using Clock = std::chrono::steady_clock;

// Editors write a file in several steps; a build waits for them to settle.
constexpr auto kSettle = std::chrono::milliseconds(20);
// While paused, the picture is still presented about thirty times a second, so the overlay follows
// keys and clicks.
constexpr auto kPausedPresent = std::chrono::milliseconds(33);

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

// Walks the command bytes from the start until kEnd or the end of the data, stepping by each
// opcode's described size. It collects block names in order, the tempo, and each call whose window
// is on. Block indices are resolved after the walk, so a call may name a block defined later, and
// an index with no block reads as "block N".
SongLayout ReadSongLayout(const std::vector<uint8_t>& project) {
  SongLayout song;
  const OpcodeDesc& call = Describe(kCall);
  const uint32_t blockAt = call.Field("block")->offset, onAt = call.Field("windowOn")->offset,
                 startAt = call.Field("windowStart")->offset, lengthAt = call.Field("windowLength")->offset;
  const uint32_t tempoAt = Describe(kTempo).Field("tempo")->offset;
  std::vector<std::string> blocks;
  std::vector<std::pair<uint8_t, SongLayout::Span>> calls;
  for (size_t at = 0; at < project.size() && project[at] != kEnd; at += Describe(project[at]).size) {
    const uint8_t* c = project.data() + at;
    if (c[0] == kBlock) blocks.push_back(ReadName(c + 1));
    // The first tempo command sets the tempo; a later one is read only while the tempo is still
    // zero.
    if (c[0] == kTempo && song.tempo == 0) song.tempo = ReadS16(c, tempoAt);
    if (c[0] == kCall && ReadU8(c, onAt) != 0)
      calls.push_back({ReadU8(c, blockAt), {ReadS16(c, startAt), ReadS16(c, lengthAt), {}}});
  }
  for (auto& [block, span] : calls) {
    span.block = block < blocks.size() ? blocks[block] : "block " + std::to_string(block);
    song.calls.push_back(span);
  }
  // Calls of one block over one window (one per camera, say) show as one span.
  const auto key = [](const SongLayout::Span& s) { return std::tie(s.start, s.length, s.block); };
  // Sorting by start first also gives the overlay's lane placement the order it depends on.
  std::sort(song.calls.begin(), song.calls.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  song.calls.erase(std::unique(song.calls.begin(), song.calls.end(),
                               [&](const auto& a, const auto& b) { return key(a) == key(b); }),
                   song.calls.end());
  const fxs::SongShape shape = fxs::ReadSongShape(project);
  for (const fxs::SongShape::Track& t : shape.tracks) {
    SongLayout::Track track{t.name, {}};
    for (const fxs::SongShape::Span& s : t.spans)
      track.spans.push_back({static_cast<int32_t>(s.start / 735), static_cast<int32_t>(s.end / 735)});
    song.tracks.push_back(std::move(track));
  }
  song.endFrame = static_cast<int32_t>(shape.endSample / 735);
  // A bar is four beats at the tempo; without a tempo the keys move by seconds.
  song.framesPerBar = song.tempo > 0 ? 4.0 * 3600.0 / song.tempo : 60.0;
  return song;
}

// The order matters. The watcher is checked and the translator started before the window; the
// device is created with the session as its overlay context; the overlay is created once the
// device has made its GL context current; and only then is the render device started. Any failure
// returns null and fills error.
std::unique_ptr<LiveSession> LiveSession::Open(const LiveOptions& options, std::string& error) {
  std::unique_ptr<LiveSession> s(new LiveSession());
  s->options_ = options;
  if (!s->watcher_.Ok()) {
    error = "cannot watch files (inotify)";
    return nullptr;
  }
  s->translator_.Start();
  s->window_ = platform::Window::Create(
      {.title = "fxtool live", .fullscreen = false, .width = options.width, .height = options.height});
  if (!s->window_) {
    error = "no window can be opened: " + platform::LastError();
    return nullptr;
  }
  s->engine_ = std::make_unique<Engine>();
  Engine& e = *s->engine_;
  e.window = s->window_.get();
  e.translations.translate = platform::gfx::TranslateHlsl;
  int w = 0, h = 0;
  s->window_->DrawableSize(w, h);
  // The scale is clamped to 0.25 to 1, and each side is kept at 16 pixels or more. A 1280 × 720
  // drawable at scale 0.5 renders at 640 × 360.
  const float scale = std::clamp(options.scale, 0.25f, 1.0f);
  platform::gfx::DeviceDesc desc;
  desc.window = s->window_->Handle();
  desc.width = std::max(16, static_cast<int>(std::lround(w * scale)));
  desc.height = std::max(16, static_cast<int>(std::lround(h * scale)));
  desc.noVsync = !options.vsync;
  // The lambda captures nothing, so it converts to a plain function pointer; the session arrives
  // through overlayContext. The null check lets the device present before overlay_ exists.
  desc.overlay = [](void* session, int width, int height) {
    LiveSession& self = *static_cast<LiveSession*>(session);
    if (self.overlay_) LiveOverlay::Draw(self.overlay_.get(), width, height);
  };
  desc.overlayContext = s.get();
  std::string deviceError;
  std::unique_ptr<platform::gfx::GraphicsDevice> device = platform::gfx::CreateGraphicsDevice(desc, &deviceError);
  if (!device) {
    error = "no OpenGL 4.5 device: " + deviceError;
    return nullptr;
  }
  // The overlay needs the GL context the device made current.
  s->overlay_ = std::make_unique<LiveOverlay>(*s, static_cast<SDL_Window*>(s->window_->Handle()));
  if (StartRenderDevice(e, std::move(device)) != 0) {
    error = "the render device did not start";
    return nullptr;
  }

  platform::TickSource* ticks = options.ticks;
  if (ticks == nullptr) {
    s->ownTicks_ = std::make_unique<platform::SystemTickSource>();
    ticks = s->ownTicks_.get();
  }
  e.ticks = ticks;
  std::string audioError;
  if (options.audioDevice) s->voice_ = platform::OpenSoundVoice(platform::VoiceDesc{}, audioError);
  // When the device is turned off or cannot be opened, an offline AudioVoice takes its place, so
  // e.audio.voice is never null.
  if (!s->voice_) s->voice_ = std::make_unique<platform::AudioVoice>();
  e.audio.voice = s->voice_.get();
  e.quickStarts = options.quickStarts;
  s->player_ = std::make_unique<LivePlayer>(e);

  const LiveBuild build = BuildProject(options.fxsPath, *e.gpu.render.device, s->player_->Shaders(), &s->translator_);
  s->watcher_.Watch(build.files);
  s->watched_ = build.files;
  if (!build.Ok()) {
    error = "the project does not build:";
    for (const std::string& line : build.errors) error += "\n" + line;
    return nullptr;
  }
  s->song_ = ReadSongLayout(build.project);
  int32_t startFrame = options.startFrame;
  if (!options.start.empty()) {
    std::string why;
    const std::optional<int64_t> frame = fxs::StartFrame(options.start, build.project, why);
    // The player keeps the start frame in 16 bits, so a later start is refused rather than cut
    // short.
    if (!frame || *frame > 32767) {
      error = "--start: " + (frame ? "frame " + std::to_string(*frame) + " is beyond 32767" : why);
      return nullptr;
    }
    startFrame = static_cast<int32_t>(*frame);
  }
  // Every start shows its frame as a play-through reaches it: at a cut, the new scene.
  s->player_->SetStartAsPlayed(true);
  s->built_ = build.project;
  s->StartWithMix(startFrame);
  return s;
}

LiveSession::~LiveSession() {
  // The device calls the overlay on present: it goes first, the device with the engine.
  if (engine_) engine_->gpu.render.device.reset();
  overlay_.reset();
}

int LiveSession::Run() {
  while (Turn()) {
  }
  return 0;
}

// Events are drained before the quit check, so a quit key or close stops the loop in the same
// turn.
bool LiveSession::Turn() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    overlay_->ProcessEvent(event);
    if (event.type == SDL_QUIT) quit_ = true;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
    if (event.type == SDL_KEYDOWN) HandleKey(event.key.keysym.sym);
  }
  if (quit_) return false;
  // Clicks recorded by the last Draw are applied here, outside ImGui's frame.
  if (const int32_t frame = overlay_->TakeSeek(); frame >= 0) Seek(frame);
  if (const LiveOverlay::MixClick click = overlay_->TakeMixClick(); click.track >= 0) {
    if (click.solo) ToggleSolo(click.track);
    else ToggleMute(click.track);
  }

  // reloadStarted_ is set only on the first change of a burst, so the reported time runs from the
  // first save. Changes at 0 and 15 ms lead to a reload on the first turn at or after 35 ms.
  if (watcher_.Changed()) {
    if (!changePending_) reloadStarted_ = Clock::now();
    changePending_ = true;
    lastChange_ = Clock::now();
  }
  if (changePending_ && Clock::now() - lastChange_ >= kSettle) {
    changePending_ = false;
    timingReload_ = true;
    Reload();
  }

  // A true Step feeds the overlay's frame-rate ring with the timeline's frame clock.
  if (player_->Step()) {
    overlay_->FrameRan(engine_->timeline.lastFrameMs);
    lastPresent_ = Clock::now();
    // The time is reported once the first frame of the new version has run. Present reports it
    // instead while paused.
    if (timingReload_) {
      timingReload_ = false;
      lastReloadMs_ = MsSince(reloadStarted_);
      if (!options_.quiet)
        std::fprintf(stderr,
                     "fxtool live: new version on screen %.0f ms after the save (build %.0f ms with %lld shader "
                     "compiles in %.0f ms; restart and first frame %.0f ms)\n",
                     lastReloadMs_, buildMs_, static_cast<long long>(compiles_), compileMs_,
                     MsSince(builtAt_));
    }
    // Checked after each frame, so playback jumps back once the frame reaches the loop end.
    if (looping_ && loopEnd_ > loopStart_ && player_->Frame() >= loopEnd_) Seek(loopStart_);
  } else if (player_->Paused() && Clock::now() - lastPresent_ >= kPausedPresent) {
    Present();
  } else {
    // Nothing due: leave the processor to the others for a moment.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

void LiveSession::Present() {
  lastPresent_ = Clock::now();
  if (timingReload_) {
    timingReload_ = false;
    lastReloadMs_ = MsSince(reloadStarted_);
    if (!options_.quiet)
      std::fprintf(stderr,
                   "fxtool live: new version on screen %.0f ms after the save, paused (build %.0f ms with %lld shader "
                   "compiles in %.0f ms)\n",
                   lastReloadMs_, buildMs_, static_cast<long long>(compiles_), compileMs_);
  }
  PresentFrame(*engine_);
}

void LiveSession::HandleKey(int key) {
  switch (key) {
    case SDLK_ESCAPE: quit_ = true; break;
    case SDLK_SPACE: TogglePause(); break;
    case SDLK_RIGHT: SeekBars(1); break;
    case SDLK_LEFT: SeekBars(-1); break;
    case SDLK_PAGEDOWN: SeekBars(8); break;
    case SDLK_PAGEUP: SeekBars(-8); break;
    case SDLK_HOME: Seek(0); break;
    case SDLK_LEFTBRACKET: SetLoopStart(); break;
    case SDLK_RIGHTBRACKET: SetLoopEnd(); break;
    case SDLK_l: ToggleLoop(); break;
    // A key-driven reload is timed from the key press, since no file change started it.
    case SDLK_r:
      timingReload_ = true;
      reloadStarted_ = Clock::now();
      Reload();
      break;
    case SDLK_TAB: overlayShown_ = !overlayShown_; break;
    case SDLK_p: SavePicture(); break;
    default:
      // 1 .. 9 mute the tracks 0 .. 8, with Shift solo them.
      if (key >= SDLK_1 && key <= SDLK_9) {
        // Shift with 1 to 9 solos tracks 0 to 8 instead of muting them.
        if (SDL_GetModState() & KMOD_SHIFT) ToggleSolo(key - SDLK_1);
        else ToggleMute(key - SDLK_1);
      }
      break;
  }
}

void LiveSession::TogglePause() {
  player_->SetPaused(!player_->Paused());
  if (player_->Paused()) Present();
}

// The small epsilons keep a frame that lands exactly on a fractional bar start inside that bar. At
// 112.5 frames a bar, BarStart(3) = ceil(337.5) = 338 and BarOf(338) = 3, while BarOf(337) = 2.
int32_t LiveSession::BarOf(int32_t frame) const {
  return static_cast<int32_t>(std::floor((frame + 1e-6) / song_.framesPerBar));
}
int32_t LiveSession::BarStart(int32_t bar) const {
  return static_cast<int32_t>(std::ceil(bar * song_.framesPerBar - 1e-6));
}

void LiveSession::SeekBars(int bars) {
  // From the bar the picture is in: Left at a bar's first frames goes to the bar before.
  Seek(std::max(0, player_->Frame() + static_cast<int32_t>(std::lround(bars * song_.framesPerBar))));
}

void LiveSession::Seek(int32_t frame) {
  // The player keeps its start frame in 16 bits.
  player_->Seek(std::clamp(frame, 0, 32767));
  // While paused, the jump is presented at once, so it shows without waiting for the next paused
  // present.
  if (player_->Paused()) Present();
}

void LiveSession::Reload() {
  ++reloads_;
  ShaderCache& shaders = player_->Shaders();
  // Compile counts and times are read before and after the build, and the differences are that
  // reload's share.
  const int64_t compiles = shaders.Compilations();
  const double compileMs = shaders.CompileMs();
  const auto started = Clock::now();
  LiveBuild build = BuildProject(options_.fxsPath, *engine_->gpu.render.device, shaders, &translator_);
  builtAt_ = Clock::now();
  // A build that stopped early may not have read every file: the last good
  // version's stay watched until one builds again.
  if (!build.Ok()) build.files.insert(build.files.end(), watched_.begin(), watched_.end());
  else watched_ = build.files;
  buildMs_ = MsSince(started);
  compiles_ = shaders.Compilations() - compiles;
  compileMs_ = shaders.CompileMs() - compileMs;
  watcher_.Watch(build.files);
  // An empty save (an editor that empties the file before it writes it, say)
  // does not replace the version that plays.
  if (build.Ok() && IsEmptyProject(build.project))
    build.errors.push_back(options_.fxsPath + ": " + kEmptyProject);
  // On failure errors_ keeps the messages for the overlay, and timingReload_ is cleared so the old
  // version's next frame is not reported as the new one.
  if (!build.Ok()) {
    errors_ = std::move(build.errors);
    timingReload_ = false;
    if (!options_.quiet) {
      std::fprintf(stderr, "fxtool live: not swapped in; the last good version keeps playing:\n");
      for (const std::string& line : errors_) std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (player_->Paused()) Present();
    return;
  }
  // Success clears the errors and restarts at the current frame with the author's mute and solo.
  if (!errors_.empty() && !options_.quiet) std::fprintf(stderr, "fxtool live: fixed\n");
  errors_.clear();
  song_ = ReadSongLayout(build.project);
  built_ = std::move(build.project);
  StartWithMix(player_->Frame());
  if (player_->Paused()) Present();
}

// Works on a copy, so built_ keeps the project exactly as the text says. The k-th track command
// takes the k-th track's flags, and flags are only set to 1, never cleared, so a mute written in
// the text stays.
void LiveSession::StartWithMix(int32_t frame) {
  std::vector<uint8_t> project = built_;
  const uint32_t mute = cmd::Track::mute.offset, solo = cmd::Track::solo.offset;
  int track = 0;
  for (size_t at = 0; at < project.size() && project[at] != kEnd; at += Describe(project[at]).size) {
    if (project[at] != kTrack) continue;
    if (Muted(track)) project[at + mute] = 1;
    if (Soloed(track)) project[at + solo] = 1;
    ++track;
  }
  player_->Start(project, frame);
}

void LiveSession::ToggleMute(int track) {
  // A track outside the current song is ignored. The vector is resized to the song's track count;
  // new entries start off, and entries past a shrunken song are dropped.
  if (track < 0 || track >= static_cast<int>(song_.tracks.size())) return;
  muted_.resize(song_.tracks.size());
  muted_[track] = !muted_[track];
  StartWithMix(player_->Frame());
  if (player_->Paused()) Present();
}

void LiveSession::ToggleSolo(int track) {
  if (track < 0 || track >= static_cast<int>(song_.tracks.size())) return;
  soloed_.resize(song_.tracks.size());
  soloed_[track] = !soloed_[track];
  StartWithMix(player_->Frame());
  if (player_->Paused()) Present();
}

std::string LiveSession::SavePicture() {
  platform::gfx::GraphicsDevice& device = *engine_->gpu.render.device;
  // Reads back at the device's screen size, which follows the render scale rather than the window
  // size.
  const int w = device.ScreenWidth(), h = device.ScreenHeight();
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  device.ReadTexture(device.BackBuffer(), 0, 0, platform::gfx::ReadType::UInt8, rgba.data(), rgba.size());
  char name[32];
  // Named by the current frame: frame 1234 gives frame_001234.png.
  std::snprintf(name, sizeof name, "frame_%06d.png", player_->Frame());
  std::string error = "no way to write pictures";
  // A missing savePng leaves the default error, so the report still says why nothing was saved.
  if (!options_.savePng || !options_.savePng(name, rgba.data(), w, h, error)) {
    if (!options_.quiet) std::fprintf(stderr, "fxtool live: the picture is not saved: %s\n", error.c_str());
    return "";
  }
  if (!options_.quiet) std::fprintf(stderr, "fxtool live: saved %s\n", name);
  return name;
}

void LiveSession::SetLoopStart() {
  // At 120 frames a bar and frame 250, the loop starts at 240; an end at or before that moves to
  // 360, the end of the same bar.
  loopStart_ = BarStart(BarOf(player_->Frame()));
  if (loopEnd_ <= loopStart_) loopEnd_ = BarStart(BarOf(player_->Frame()) + 1);
}

void LiveSession::SetLoopEnd() {
  // The end goes to the end of the current bar, and a start at or past it is pulled back to this
  // bar's start.
  loopEnd_ = BarStart(BarOf(player_->Frame()) + 1);
  if (loopStart_ >= loopEnd_) loopStart_ = BarStart(BarOf(player_->Frame()));
}

void LiveSession::ToggleLoop() {
  looping_ = !looping_;
  // Turning the loop on with no valid region loops the current bar.
  if (looping_ && loopEnd_ <= loopStart_) {
    loopStart_ = BarStart(BarOf(player_->Frame()));
    loopEnd_ = BarStart(BarOf(player_->Frame()) + 1);
  }
}

}  // namespace fx::tools
