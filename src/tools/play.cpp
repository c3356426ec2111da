// fxtool play: plays a project file through the player's own start-up path,
// optionally in a window and from a start frame.
#include <cstdint>
#include <cstdio>

#include "app/player.h"
#include "program/validate.h"
#include "tools/commands.h"
#include "tools/fxs/song.h"
#include "tools/project_file.h"
#include "tools/shader_report.h"
#include "tools/translate_child.h"

namespace fx::tools {
namespace {

constexpr OptionDesc kOptions[] = {
    {"--windowed", "", "play in a window instead of covering the display (1280x720 unless --size)"},
    {"--size", "WxH", "the window's size in pixels; implies --windowed", OptionType::Size, 1, kUnbounded,
     "with two positive numbers, such as 1280x720"},
    // The player keeps its start frame in 16 bits.
    {"--start", "FRAME", "start at this frame (60 per second, 0..32767), or at bar:beat[:row] (four rows a beat, at "
     "the project's tempo; the first frame at or after it): pictures and music start there. The first picture "
     "shows FRAME as a play-through from the beginning reaches it: at a cut (a Call window ending at FRAME, the "
     "next starting there), the new scene",
     OptionType::Time, 0, 32767, "with a frame 0..32767 or bar:beat[:row]"},
    {"--no-vsync", "", "present without waiting for the display's refresh"},
    {"--no-pictures", "", "run the frames without drawing (the window stays empty): does the sound alone keep up?"},
};

int Play(const Args& args) {
  const std::string& input = args.positional[0];
  PlayerOptions options;
  options.fullscreen = !args.Has("--windowed") && !args.Has("--size");
  options.vsync = !args.Has("--no-vsync");
  options.pictures = !args.Has("--no-pictures");
  options.name = "fxtool play";
  if (const std::optional<PixelSize> size = args.Size("--size")) {
    options.width = size->width;
    options.height = size->height;
  }
  ProjectFile project;
  if (!LoadProjectFile(kPlayCommand.name, input, project)) return 1;
  std::string error;
  const std::optional<int64_t> start = fxs::StartFrame(args.Text("--start").value_or("0"), project.bytes, error);
  // The player keeps its start frame in 16 bits.
  if (start && *start > 32767) error = "frame " + std::to_string(*start) + " is beyond 32767";
  if (!start || *start > 32767) {
    Fail(kPlayCommand, "--start: " + error);
    return 2;
  }
  options.startFrame = static_cast<int32_t>(*start);
  options.startInside = StartInside(*start);
  // Shader problems are told as they come, and the project plays on.
  ShaderReport shaders(project);
  shaders.CheckIncludes();
  options.shaderErrors = shaders.Sink();
  // Translated in a child process, where a crash of the compiler is one
  // shader's failure; the player finds them all done.
  const std::vector<std::string> texts = shaders.AssembledTexts(ShaderReport::Libraries::Too);
  TranslationCache translations;
  KeepTranslations(translations, texts, TranslateInChild(texts, Stages::PixelAfterVertex));
  options.translations = &translations;
  options.translate = platform::gfx::TranslateHlsl;
  PlayerReport report;
  options.report = &report;
  // A text translated here after all (none is, normally) that crashes the
  // compiler refuses the project, as a project the checks refuse.
  const platform::gfx::TranslationCrashExit compilerCrash(
      "project error: The project cannot be played: the shader compiler crashed on one of its shaders",
      kExitInvalidProject);
  const int status = RunPlayer(project.bytes, options);
  // The audio device reads each block once; a block it read before the frame
  // step wrote it was heard as whatever the buffer held.
  if (status == 0) {
    std::fprintf(stderr, "fxtool play: %lld frames in %.1f s (%.1f per second, at most %.1f ms apart)\n",
                 static_cast<long long>(report.frames), report.seconds,
                 report.seconds > 0 ? static_cast<double>(report.frames) / report.seconds : 0.0,
                 report.longestFrameGapMs);
    if (!report.music)
      std::fprintf(stderr, "fxtool play: the project wrote no sound\n");
    else if (report.audioDevice && !report.soundDevice)
      std::fprintf(stderr,
                   "fxtool play: no real sound device was used (SDL's %s audio driver), so late audio blocks "
                   "were not measured\n",
                   report.audioDriver.c_str());
    else if (report.audioDevice && report.lateAudioBlocks > 0)
      std::fprintf(stderr, "fxtool play: %lld late audio blocks of %lld played, the first at audio frame %lld\n",
                   static_cast<long long>(report.lateAudioBlocks), static_cast<long long>(report.audioBlocksPlayed),
                   static_cast<long long>(report.firstLateAudioBlock));
    else if (report.audioDevice)
      std::fprintf(stderr, "fxtool play: 0 late audio blocks of %lld played\n",
                   static_cast<long long>(report.audioBlocksPlayed));
    else
      std::fprintf(stderr, "fxtool play: no audio device, played silently\n");
  }
  return status;
}

}  // namespace

const CommandDesc kPlayCommand = {
    .name = "play",
    .arguments = "FILE.fxp|FILE.fxs",
    .summary = "play a project (binary, or .fxs text assembled in memory) as the fx player does, until Escape, the "
               "window's close or the time limit; shaders that do not compile are reported and the project plays on",
    .options = kOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = Play,
};

}  // namespace fx::tools
