// fxtool live: plays a project from its text in a window and swaps in each saved
// version; keys for the transport, Tab for the overlay.
#include <cstdint>
#include <cstdio>

#include "tools/commands.h"
#include "tools/live_session.h"
#include "tools/media.h"

namespace fx::tools {
namespace {

// Each option gives its kind and the bounds its value must fall in, with text for a value outside
// them. --size has a floor of 16 and no ceiling, --start takes a frame 0..32767 or a
// bar:beat[:row] time, and --scale runs from 0.25 to 1.
constexpr OptionDesc kOptions[] = {
    {"--size", "WxH", "the window's size in pixels (default 1280x720)", OptionType::Size, 16, kUnbounded,
     "with two numbers of at least 16, such as 1280x720"},
    {"--start", "FRAME", "start at this frame (60 per second), or at bar:beat[:row] (four rows a beat, at the "
     "project's tempo); every start, seek and loop shows its frame as a play-through does, a little past its "
     "start, so a seek onto a cut shows the new scene",
     OptionType::Time, 0, 32767, "with a frame 0..32767 or bar:beat[:row]"},
    {"--scale", "S", "render the project at S (0.25 to 1) times the window's size, scaled up when shown",
     OptionType::Number, 0.25, 1, "with S from 0.25 to 1"},
    {"--no-vsync", "", "present without waiting for the display's refresh"},
    {"--exact-start", "", "draw every start as the player does: its first frame and the sound's three pre-roll "
                          "runs each draw (by default only the run shown draws, so a restart takes a quarter of "
                          "the time; a picture that feeds on the last one then starts from one drawing)"},
};

// Turns the parsed arguments into LiveOptions. Options that are absent keep the defaults
// LiveOptions already holds.
int Live(const Args& args) {
  LiveOptions options;
  // minPositional and maxPositional in kLiveCommand guarantee exactly one positional argument
  // here.
  options.fxsPath = args.positional[0];
  options.vsync = !args.Has("--no-vsync");
  // Both flags turn a default off, so their absence means vsync is on and starts are quick.
  options.quickStarts = !args.Has("--exact-start");
  if (const std::optional<PixelSize> size = args.Size("--size")) {
    options.width = size->width;
    options.height = size->height;
  }
  // An empty string means no --start was given.
  options.start = args.Text("--start").value_or("");
  // The session writes saved pictures through this callback, which hands them to WritePng.
  options.savePng = [](const std::string& path, const uint8_t* rgba, int width, int height, std::string& error) {
    return WritePng(path, rgba, width, height, error);
  };
  if (const std::optional<double> scale = args.Number("--scale")) options.scale = static_cast<float>(*scale);
  std::string error;
  std::unique_ptr<LiveSession> session = LiveSession::Open(options, error);
  // A project that cannot be opened prints the reason and exits with 1.
  if (!session) {
    Fail(kLiveCommand, error);
    return 1;
  }
  // The session's result becomes the tool's exit code.
  return session->Run();
}

}  // namespace

const CommandDesc kLiveCommand = {
    .name = "live",
    .arguments = "SHOW.fxs",
    .summary = "play a project's text in a window and swap in every saved version at the same position "
               "(errors on screen and here, as FILE:LINE:COLUMN); Space pause, Left/Right a bar, "
               "Page Up/Down eight, Home the start, [ ] a loop range, L loop, R reload, 1-9 mute a track, "
               "Shift+1-9 solo it (or click its M or S in the overlay), P save the picture as frame_NNNNNN.png, Tab overlay, Escape quit",
    .options = kOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = Live,
};

}  // namespace fx::tools
