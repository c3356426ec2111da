// fxtool render: the player's pictures and sound, offline, as PNG files, a WAV
// file and an MP4 video.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/offline.h"
#include "app/player.h"
#include "platform/gfx/device.h"
#include "program/fields.h"
#include "program/schema.h"
#include "program/validate.h"
#include "tools/commands.h"
#include "tools/fxs/song.h"
#include "tools/media.h"
#include "tools/project_file.h"
#include "tools/shader_report.h"
#include "tools/translate_child.h"

namespace fx::tools {
namespace {

constexpr int32_t kWholeShowFrames = 205 * 60;

constexpr OptionDesc kOptions[] = {
    {"--frames", "N", "frames to render, 60 per second (default 12300: the whole show, 205 seconds)",
     OptionType::Integer, 1, kUnbounded, "with a number of frames of at least 1"},
    {"--start", "FRAME", "start playback at this frame, or at bar:beat[:row] (four rows a beat, at the project's "
     "tempo; the first frame at or after it), and render from it (default 0). Every picture, the first included, "
     "shows its frame as a play-through from the beginning reaches it, a hair past the frame's start: at a cut "
     "(a Call window ending at FRAME, the next starting there) the first picture is the new scene",
     OptionType::Time, 0, kUnbounded, "with a frame of at least 0 or bar:beat[:row]"},
    {"--wav", "OUT.wav", "write the sound as a 16-bit stereo PCM WAV file at 44,100 Hz (into a folder that exists)"},
    {"--stems", "DIR", "also write each track's sound as DIR/NN_NAME.wav (NN its index): the mix with every other "
     "track muted, master effects included; one more run of the sound per track"},
    {"--png-dir", "DIR",
     "write pictures as DIR/frame_NNNNNN.png, NNNNNN the frame position shown: the picture the player "
     "presents when its frame position reaches NNNNNN, NNNNNN / 60 seconds into the show (--start 3300 "
     "writes frame_003300.png first)"},
    {"--every", "K", "with --png-dir: write only every K-th frame from the start frame (default 1). Every frame "
     "is still drawn, as a picture may build on the pictures before it (a resolve over frames, trails, the screen "
     "left uncleared): K saves the writing, not the drawing, so stills across a piece take as long as the piece",
     OptionType::Integer, 1, kUnbounded, "with K of at least 1"},
    {"--warm", "N", "with --every: draw only the N frames before each written frame and the frame itself; the "
     "others run everything but their drawing (sound, scene, shapes drawn once), which is fast. Exact for pictures "
     "that do not build on earlier pictures (then --warm 0 is right); a picture that does is right once N covers "
     "how far back it looks (a resolve that keeps a tenth of its history per frame is gone in 60 frames)",
     OptionType::Integer, 0, kUnbounded, "with N of at least 0"},
    {"--video", "OUT.mp4", "write an MP4 video: H.264 at 60 frames per second with AAC stereo sound (into a folder that exists)"},
    {"--size", "WxH", "picture size in pixels (default 1280x720; even for video)", OptionType::Size, 16, 8192,
     "between 16x16 and 8192x8192"},
    {"--keep-going", "", "render even when shaders do not compile or include what no shader declares "
                         "(they are reported; without this render stops at the first frame and exits 1)"},
};

volatile sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }

// SIGINT and SIGTERM end the render after the frame in progress, with what was
// rendered written. Installed before anything else starts, and SDL told to keep
// its own handlers out (it would turn a Ctrl-C into a quit event nobody reads).
void CatchInterrupts() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESTART;  // writes to ffmpeg go on
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// A progress line on standard error: a bar with frames per second and time left
// on a terminal, a line every tenth of the way otherwise.
class Progress {
 public:
  explicit Progress(int32_t total) : total_(total), terminal_(isatty(2)), start_(Clock::now()) {}
  void Update(int32_t done) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double fps = seconds > 0 ? done / seconds : 0;
    const double left = fps > 0 ? (total_ - done) / fps : 0;
    if (terminal_) {
      const auto now = Clock::now();
      if (done < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
      lastDraw_ = now;
      constexpr int kWidth = 30;
      const int filled = static_cast<int>(int64_t{kWidth} * done / total_);
      std::fprintf(stderr, "\r[%s%s] %d/%d frames %5.1f fps, %s left ", std::string(filled, '#').c_str(),
                   std::string(kWidth - filled, '.').c_str(), done, total_, fps, Duration(left).c_str());
      if (done == total_) std::fprintf(stderr, "\n");
    } else if (total_ >= 600 && done * 10 / total_ > reported_) {
      reported_ = done * 10 / total_;
      std::fprintf(stderr, "fxtool render: %3d%% (%d of %d frames, %.1f fps, %s left)\n", reported_ * 10, done, total_,
                   fps, Duration(left).c_str());
    }
  }
  void Finish(int32_t done) {
    if (terminal_ && done < total_) std::fprintf(stderr, "\n");
  }

 private:
  using Clock = std::chrono::steady_clock;
  static std::string Duration(double seconds) {
    const int s = static_cast<int>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
  }
  int32_t total_;
  bool terminal_;
  Clock::time_point start_, lastDraw_{};
  int reported_ = 0;
};

// A file name's part from a track's name: letters, digits, '-' and '_'.
std::string FilePart(const std::string& name) {
  std::string out;
  for (char c : name) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  return out.empty() ? "track" : out;
}

// One WAV per track: the project with every other track muted, played again
// from the same start for the same frames.
bool WriteStems(const std::vector<uint8_t>& project, int32_t start, int32_t frames, const std::string& dir,
                std::string& error) {
  std::vector<size_t> tracks;
  for (size_t at = 0; at < project.size() && project[at] != kEnd; at += Describe(project[at]).size)
    if (project[at] == kTrack) tracks.push_back(at);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot make the folder " + dir + ": " + ec.message();
    return false;
  }
  const uint32_t mute = cmd::Track::mute.offset;
  for (size_t k = 0; k < tracks.size() && !interrupted; ++k) {
    std::vector<uint8_t> solo = project;
    for (size_t other = 0; other < tracks.size(); ++other)
      if (other != k) solo[tracks[other] + mute] = 1;
    char index[24];
    std::snprintf(index, sizeof index, "%02zu_", k);
    const std::string path =
        (std::filesystem::path(dir) / (index + FilePart(ReadName(project.data() + tracks[k] + 1)) + ".wav")).string();
    std::fprintf(stderr, "fxtool render: stem %zu of %zu, %s\n", k + 1, tracks.size(), path.c_str());
    OfflinePlayer player;
    player.Load(solo, start, StartInside(start));
    player.RenderAudio(frames);
    const std::span<const int16_t> samples = player.Pcm(start, frames);
    const std::vector<uint8_t> header = WavHeader(samples);
    OutputFile stem(path);
    if (!(stem.Open(error) && stem.Write(header.data(), header.size(), error) &&
          stem.Write(samples.data(), samples.size_bytes(), error) && stem.Commit(error)))
      return false;
  }
  return true;
}

int Render(const Args& args) {
  CatchInterrupts();
  const std::string& input = args.positional[0];
  const std::optional<std::string> wav = args.Text("--wav"), pngDir = args.Text("--png-dir"),
                                   video = args.Text("--video");
  if (!wav && !pngDir && !video && !args.Has("--stems")) {
    Fail(kRenderCommand, "nothing to write: give --wav, --png-dir, --video or --stems (fxtool render --help)");
    return 2;
  }
  const int64_t frames = args.Integer("--frames").value_or(kWholeShowFrames);
  const int64_t every = args.Integer("--every").value_or(1);
  const std::optional<int64_t> warm = args.Integer("--warm");
  const PixelSize size = args.Size("--size").value_or(PixelSize{1280, 720});
  const int width = size.width, height = size.height;
  if (video && (width % 2 != 0 || height % 2 != 0)) {
    Fail(kRenderCommand, "a video needs an even width and height, not " + std::to_string(width) + "x" +
                             std::to_string(height));
    return 2;
  }
  ProjectFile file;
  if (!LoadProjectFile(kRenderCommand.name, input, file)) return 1;
  const std::vector<uint8_t>& project = file.bytes;
  std::string error;
  const std::optional<int64_t> startAt = fxs::StartFrame(args.Text("--start").value_or("0"), project, error);
  if (!startAt) {
    Fail(kRenderCommand, "--start: " + error);
    return 2;
  }
  const int64_t start = *startAt;
  // Two frames more are rendered ahead for the sound of the last ones.
  if (start + frames + 2 > kPcmAudioFrames) {
    Fail(kRenderCommand, "frames " + std::to_string(start) + " .. " + std::to_string(start + frames - 1) +
                             " lie outside the sound buffer's 600 seconds");
    return 2;
  }
  // A shader problem makes wrong pictures: stop unless told to go on.
  const bool keepGoing = args.Has("--keep-going");
  ShaderReport shaders(file);
  if (shaders.CheckIncludes() > 0 && !keepGoing) {
    Fail(kRenderCommand, "stopped before rendering: a shader includes what no shader declares (--keep-going renders "
                         "anyway)");
    return 1;
  }

  // Every output is opened before the first frame (a render must not run for
  // minutes to fail at its end) as a temporary file beside it, named for this
  // process: renders side by side never share one, and a file takes its place
  // only when it is whole.
  OutputFile wavFile(wav.value_or("")), videoFile(video.value_or("")),
      videoPart(video ? *video + ".video.mp4" : "", 0666, false), soundPart(video ? *video + ".sound.wav" : "");
  for (OutputFile* file : {&wavFile, &videoFile, &videoPart, &soundPart}) {
    if (file == &wavFile ? !wav : !video) continue;
    if (!file->Open(error)) {
      Fail(kRenderCommand, error);
      return 1;
    }
  }

  const std::optional<std::string> stemsDir = args.Text("--stems");
  const bool pictures = pngDir || video;
  VirtualDisplay display;
  auto player = std::make_unique<OfflinePlayer>();
  if (pictures && (!display.Ensure(error) || !player->UseGraphics(width, height, error))) {
    Fail(kRenderCommand, error);
    return 1;
  }
  if (pngDir) {
    std::error_code ec;
    std::filesystem::create_directories(*pngDir, ec);
    if (ec) {
      Fail(kRenderCommand, "cannot make the folder " + *pngDir + ": " + ec.message());
      return 1;
    }
  }
  VideoEncoder encoder;
  if (video && !encoder.Open(videoPart.Temporary(), width, height, error)) {
    Fail(kRenderCommand, error);
    return 1;
  }

  player->Load(project, static_cast<int32_t>(start), StartInside(start));
  player->engine().gpu.shaders.errorSink = shaders.Sink();
  // Translated in a child process, where a crash of the compiler is one
  // shader's failure; the engine finds them all done.
  const std::vector<std::string> texts = shaders.AssembledTexts(ShaderReport::Libraries::Too);
  KeepTranslations(player->engine().translations, texts, TranslateInChild(texts, Stages::PixelAfterVertex));
  player->engine().translations.translate = platform::gfx::TranslateHlsl;
  // An interrupt during start-up ends the render before its first frame.
  Progress progress(static_cast<int32_t>(frames));
  std::vector<uint8_t> rgba(pictures ? static_cast<size_t>(width) * height * 4 : 0);
  platform::gfx::GraphicsDevice& device = *player->engine().gpu.render.device;
  bool failed = false;
  bool shadersFailed = false;
  const int32_t done = interrupted ? 0 : player->RenderPictures(static_cast<int32_t>(frames), [&](int32_t index) {
    // The first frame compiled every shader.
    if (shaders.FailedShaders() > 0 && !keepGoing) {
      shadersFailed = true;
      return false;
    }
    // Only a frame that goes into a file is read back.
    const bool png = pngDir && index % every == 0;
    if (png || video) {
      device.ReadTexture(device.BackBuffer(), 0, 0, platform::gfx::ReadType::UInt8, rgba.data(), rgba.size());
      if (png) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(start + index));
        if (!WritePng((std::filesystem::path(*pngDir) / name).string(), rgba.data(), width, height, error)) {
          failed = true;
        }
      }
      if (video && !encoder.Write(rgba.data())) {
        error = "ffmpeg stopped taking frames";
        failed = true;
      }
    }
    progress.Update(index + 1);
    return !failed && !interrupted;
  }, [&](int32_t index) {
    // With --warm, a frame is drawn when a written frame lies within N frames after it.
    if (!warm || video) return true;
    const int64_t nextWritten = (index + every - 1) / every * every;
    return nextWritten - index <= *warm;
  });
  progress.Finish(done);
  // The handlers stay until the files are finished: a second interrupt must not
  // leave half-written output or the virtual display behind.
  if (failed || shadersFailed || (interrupted && done == 0)) {
    std::string ignored;
    encoder.Close(ignored);
    if (shadersFailed) {
      Fail(kRenderCommand, "stopped at the first frame: " + std::to_string(shaders.FailedShaders()) +
                               (shaders.FailedShaders() == 1 ? " shader does" : " shaders do") +
                               " not compile (--keep-going renders anyway)");
      return 1;
    }
    if (failed) {
      Fail(kRenderCommand, error);
      return 1;
    }
    std::fprintf(stderr, "fxtool render: interrupted before the first frame; nothing is written\n");
    return 130;
  }

  const std::span<const int16_t> samples = player->Pcm(static_cast<int32_t>(start), done);
  const std::vector<uint8_t> header = WavHeader(samples);
  if (wav && !(wavFile.Write(header.data(), header.size(), error) &&
               wavFile.Write(samples.data(), samples.size_bytes(), error) && wavFile.Commit(error))) {
    Fail(kRenderCommand, error);
    return 1;
  }
  if (video) {
    // ffmpeg reads the parts by their temporary names, which go when the render does.
    const bool ok = encoder.Close(error) && soundPart.Write(header.data(), header.size(), error) &&
                    soundPart.Write(samples.data(), samples.size_bytes(), error) &&
                    MuxVideoAndSound(videoPart.Temporary(), soundPart.Temporary(), videoFile.Temporary(), error) &&
                    videoFile.Commit(error);
    if (!ok) {
      // The pictures are kept where the message says.
      const std::string kept = *video + ".video.mp4";
      if (encoder.Finished() && std::rename(videoPart.Temporary().c_str(), kept.c_str()) == 0)
        error += " (the pictures alone are in " + kept + ")";
      Fail(kRenderCommand, error);
      return 1;
    }
  }
  if (stemsDir && !interrupted && !WriteStems(project, static_cast<int32_t>(start), done, *stemsDir, error)) {
    Fail(kRenderCommand, error);
    return 1;
  }
  if (interrupted) {
    std::fprintf(stderr, "fxtool render: interrupted after %d of %lld frames; what was rendered is written\n", done,
                 static_cast<long long>(frames));
    return 130;
  }
  return 0;
}

}  // namespace

const CommandDesc kRenderCommand = {
    .name = "render",
    .arguments = "FILE.fxp|FILE.fxs",
    .summary = "play a project (binary, or .fxs text assembled in memory) offline as the player does on a "
               "perfect 60 Hz display and write its pictures (PNG files, offscreen), its sound (16-bit stereo WAV "
               "at 44,100 Hz) or both as an MP4 video; two runs give the same bytes",
    .options = kOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = Render,
};

}  // namespace fx::tools
