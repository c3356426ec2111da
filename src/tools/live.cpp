// fxtool live: plays a project from its text in a window and swaps in each saved
// version; keys for the transport, Tab for the overlay.
#include <charconv>
#include <cstdio>

#include "tools/commands.h"
#include "tools/live_session.h"

namespace fx::tools {
namespace {

constexpr OptionDesc kOptions[] = {
    {"--size", "WxH", "the window's size in pixels (default 1280x720)"},
    {"--start", "FRAME", "start at this frame (60 per second)"},
    {"--scale", "S", "render the project at S (0.25 to 1) times the window's size, scaled up when shown"},
    {"--no-vsync", "", "present without waiting for the display's refresh"},
};

bool ParseInt(std::string_view text, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

int Live(const Args& args) {
  LiveOptions options;
  options.fxsPath = args.positional[0];
  options.vsync = !args.Has("--no-vsync");
  if (const std::optional<std::string> size = args.Value("--size")) {
    const size_t x = size->find('x');
    if (x == std::string::npos || !ParseInt(std::string_view(*size).substr(0, x), options.width) ||
        !ParseInt(std::string_view(*size).substr(x + 1), options.height) || options.width < 16 ||
        options.height < 16) {
      Fail(kLiveCommand, "expected --size WxH with two numbers of at least 16, such as 1280x720, not '" + *size + "'");
      return 2;
    }
  }
  if (const std::optional<std::string> start = args.Value("--start")) {
    int frame = 0;
    if (!ParseInt(*start, frame) || frame < 0 || frame > 32767) {
      Fail(kLiveCommand, "expected --start FRAME with a frame 0..32767, not '" + *start + "'");
      return 2;
    }
    options.startFrame = frame;
  }
  if (const std::optional<std::string> scale = args.Value("--scale")) {
    float s = 0;
    auto [end, ec] = std::from_chars(scale->data(), scale->data() + scale->size(), s);
    if (ec != std::errc() || end != scale->data() + scale->size() || !(s >= 0.25f && s <= 1.0f)) {
      Fail(kLiveCommand, "expected --scale S with S from 0.25 to 1, not '" + *scale + "'");
      return 2;
    }
    options.scale = s;
  }
  std::string error;
  std::unique_ptr<LiveSession> session = LiveSession::Open(options, error);
  if (!session) {
    Fail(kLiveCommand, error);
    return 1;
  }
  return session->Run();
}

}  // namespace

const CommandDesc kLiveCommand = {
    .name = "live",
    .arguments = "SHOW.fxs",
    .summary = "play a project's text in a window and swap in every saved version at the same position "
               "(errors on screen and here, as FILE:LINE:COLUMN); Space pause, Left/Right a bar, "
               "Page Up/Down eight, Home the start, [ ] a loop range, L loop, R reload, Tab overlay, Escape quit",
    .options = kOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = Live,
};

}  // namespace fx::tools
