// A binary project as the player gets it: load-time checks; for a project that
// passes them, text form and back to the same bytes, then a few frames on the
// null device with the music engine, in one engine reset between inputs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "app/timeline.h"
#include "platform/clock.h"
#include "app/engine.h"
#include "program/validate.h"
#include "tools/fxs/assembler.h"
#include "tools/fxs/disassembler.h"

namespace {

constexpr int64_t kTicksPerFrame = 1'000'000;
constexpr int kRefreshes = 3;  // the first frame with its pre-roll, and two more
// The text form of a shader's or a delay line's record (tens of kilobytes, often
// as hex) costs more than everything else together; larger inputs skip the
// round trip, which fxs_fuzz and the round-trip tests cover.
constexpr size_t kMaxRoundTripBytes = 32768;

struct Player {
  fx::platform::ManualTickSource ticks{60 * kTicksPerFrame, 1};
  std::unique_ptr<fx::Engine> engine = std::make_unique<fx::Engine>();
  Player() {
    fx::ResetEngine(*engine);  // a small null device
    engine->ticks = &ticks;
  }
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "project_fuzz: %s\n", what.c_str());
  std::abort();
}

// The text form gives back the bytes of the stream up to its end marker.
void RoundTrip(std::span<const uint8_t> project, const fx::Validation& validation) {
  const fx::fxs::Disassembly text = fx::fxs::Disassemble(project);
  if (!text.Ok()) Fail("a valid project does not disassemble: " + text.error);
  const fx::fxs::Assembly again =
      fx::fxs::Assemble(text.text, [](const std::string&, std::string&, std::string& error) {
        error = "no files here";
        return false;
      });
  if (!again.Ok()) Fail("its text does not assemble: " + again.errors[0].message);
  const size_t stream = static_cast<size_t>(validation.summary.streamBytes);
  if (again.bytes.size() < stream || (stream > 0 && std::memcmp(again.bytes.data(), project.data(), stream) != 0))
    Fail("its text assembles to other bytes");
}

void RunFrames(Player& player, std::span<const uint8_t> project) {
  fx::Engine& engine = *player.engine;
  fx::ResetEngine(engine);
  player.ticks.Set(0);
  fx::LoadProject(engine, project);
  fx::StartClock(engine);
  for (int i = 1; i <= kRefreshes; ++i) {
    player.ticks.Set(i * kTicksPerFrame);
    fx::FrameStep(engine);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Player* player = new Player();
  if (static_cast<int64_t>(size) >= fx::kProjectBufferSize) return -1;
  const std::span<const uint8_t> project(data, size);
  const fx::Validation validation = fx::ValidateProject(project);
  if (!validation.Ok()) return -1;
  if (size <= kMaxRoundTripBytes) RoundTrip(project, validation);
  RunFrames(*player, project);
  return 0;
}
