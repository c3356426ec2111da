// fxtool render: the player's sound, offline, into a WAV file.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/offline.h"
#include "program/bytes.h"
#include "program/validate.h"
#include "tools/commands.h"

namespace fx::tools {
namespace {

constexpr OptionDesc kOptions[] = {
    {"--frames", "N", "audio frames to write (735 stereo samples each, 60 per second); required"},
    {"--wav", "OUT.wav", "the 16-bit PCM WAV file to write; required"},
    {"--start", "FRAME", "start playback at this frame and write from it (default 0)"},
};

bool ParseInt(std::string_view text, int64_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The 44-byte header of a 16-bit stereo PCM WAV file at 44,100 Hz.
void WavHeader(uint8_t header[44], uint32_t dataBytes) {
  std::memcpy(header, "RIFF\0\0\0\0WAVEfmt ", 16);
  WriteU32(header, 4, 36 + dataBytes);
  WriteU32(header, 16, 16);         // format chunk size
  WriteU16(header, 20, 1);          // PCM
  WriteU16(header, 22, 2);          // channels
  WriteU32(header, 24, 44100);      // sample frames per second
  WriteU32(header, 28, 44100 * 4);  // bytes per second
  WriteU16(header, 32, 4);          // bytes per sample frame
  WriteU16(header, 34, 16);         // bits per sample
  std::memcpy(header + 36, "data", 4);
  WriteU32(header, 40, dataBytes);
}

int Render(const Args& args) {
  const std::string& input = args.positional[0];
  const std::optional<std::string> framesText = args.Value("--frames"), wav = args.Value("--wav");
  if (!framesText || !wav) {
    Fail(kRenderCommand, "expected --frames N and --wav OUT.wav (fxtool render --help)");
    return 2;
  }
  int64_t frames = 0, start = 0;
  if (!ParseInt(*framesText, frames) || frames < 1) {
    Fail(kRenderCommand, "expected --frames N with a number of frames of at least 1, not '" + *framesText + "'");
    return 2;
  }
  if (const std::optional<std::string> startText = args.Value("--start")) {
    if (!ParseInt(*startText, start) || start < 0) {
      Fail(kRenderCommand, "expected --start FRAME with a frame of at least 0, not '" + *startText + "'");
      return 2;
    }
  }
  if (start + frames > kPcmAudioFrames) {
    Fail(kRenderCommand, "frames " + std::to_string(start) + " .. " + std::to_string(start + frames - 1) +
                             " lie outside the sound buffer's 0 .. " + std::to_string(kPcmAudioFrames - 1) +
                             " (600 seconds)");
    return 2;
  }

  std::vector<uint8_t> project;
  std::string error;
  if (!ReadFile(input, project, error)) {
    Fail(kRenderCommand, error);
    return 1;
  }
  const Validation check = ValidateProject(project);
  if (!check.Ok()) {
    Fail(kRenderCommand, input + " is not a playable project: " + check.problems[0].ToString());
    return 1;
  }

  auto player = std::make_unique<OfflinePlayer>();
  player->Load(project, static_cast<int32_t>(start));
  // Renders of ten seconds or more report every tenth of the way.
  const bool report = frames >= 600;
  int32_t reported = 0;
  player->RenderAudio(static_cast<int32_t>(frames), [&](int32_t done, int32_t total) {
    const int32_t tenth = done * 10 / total;
    if (!report || tenth <= reported) return;
    reported = tenth;
    std::fprintf(stderr, "fxtool render: %3d%% (%.1f s of %.1f s)\n", tenth * 10, done / 60.0, total / 60.0);
  });

  const std::span<const int16_t> samples = player->Pcm(static_cast<int32_t>(start), static_cast<int32_t>(frames));
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size_bytes());
  std::vector<uint8_t> file(44 + static_cast<size_t>(dataBytes));
  WavHeader(file.data(), dataBytes);
  // Samples are little-endian in memory as in the file.
  std::memcpy(file.data() + 44, samples.data(), dataBytes);
  if (!WriteFile(*wav, file.data(), file.size(), error)) {
    Fail(kRenderCommand, error);
    std::remove(wav->c_str());
    return 1;
  }
  return 0;
}

}  // namespace

const CommandDesc kRenderCommand = {
    .name = "render",
    .arguments = "FILE.fxp",
    .summary = "play a project offline as the player does on a perfect 60 Hz display and write its sound "
               "as a 16-bit stereo WAV file at 44,100 Hz; two runs give the same bytes",
    .options = kOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = Render,
};

}  // namespace fx::tools
