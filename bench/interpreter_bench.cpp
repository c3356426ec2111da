// RunFrame over a stream shaped like a full show: 2,497 commands in 7,661,272
// bytes (25 ShaderDef, 17 DelayLine, 1,708 NoteRow, 18 blocks), every handler
// doing nothing, so that only the interpreter's own walk is measured.
#include <benchmark/benchmark.h>

#include "platform/clock.h"
#include "app/engine.h"
#include "program/schema.h"
#include "testing/stream_builder.h"
#include "program/validate.h"

namespace fx {
namespace {

void DoNothing(Program&) {}

std::vector<uint8_t> ShowShapedStream() {
  StreamBuilder b;
  int commands = 0;
  auto add = [&](const char* name, int count = 1, FieldList fields = {}) {
    for (int i = 0; i < count; ++i, ++commands) b.Add(name, fields);
  };
  add("ProjectStart");
  add("Camera", 3);
  for (int i = 0; i < 9; ++i) add("Call", 1, {{"block", 7 + i}});
  add("FrameStart");
  add("Tempo");
  // Nine tracks with 28 patterns, 1,708 rows, 33 envelopes (115 points), devices.
  int rows = 0, patterns = 0, envelopes = 0, points = 0;
  for (int t = 0; t < 9; ++t) {
    add("Track");
    const int trackPatterns = t < 1 ? 4 : 3;
    for (int p = 0; p < trackPatterns && patterns < 28; ++p, ++patterns) {
      add("Pattern");
      const int n = patterns < 27 ? 61 : 1708 - 61 * 27;
      add("NoteRow", n);
      rows += n;
    }
    add("Oscillator");
    for (int e = 0; e < 4 && envelopes < 33; ++e, ++envelopes) {
      add("Envelope");
      const int n = envelopes < 32 ? 3 : 115 - 3 * 32;
      add("EnvelopePoint", n);
      points += n;
    }
    add("Filter", 2);
    add("DelayLine", t < 8 ? 2 : 1);
    add("Shaper");
  }
  if (envelopes < 33) add("Envelope", 33 - envelopes);
  add("ModSource", 10);
  add("MasterMix");
  add("SongEnd");
  add("Call", 1, {{"block", 17}});
  add("TimeSpan");
  add("FrameEnd");
  // 18 blocks: declarations, 25 shaders, then drawing blocks.
  for (int k = 0; k < 18; ++k) {
    add("Block", 1, {{"name", "block"}});
    if (k == 0) add("TargetDef", 26);
    if (k >= 2 && k <= 5) add("ShaderDef", k == 5 ? 25 - 3 * 6 : 6);
    if (k == 6) add("DrawPass", 18), add("MaterialDef", 7);
    if (k == 17) add("Camera", 50), add("CameraMotion", 48);
    add("Return");
  }
  // Pad to the show's command count and, within a few bytes, its size: a
  // multi-tap where the bytes allow, small state commands otherwise.
  constexpr int64_t kShowBytes = 7'661'271;
  while (commands < 2497) {
    const int64_t left = kShowBytes - b.Size() - 10 * (2496 - commands);
    add(left >= 2954 ? "MultiTap" : left >= 56 ? "Filter" : "CullMode");
  }
  return b.Bytes();
}

void BM_RunFrameEmptyHandlers(benchmark::State& state) {
  static const std::vector<uint8_t> stream = ShowShapedStream();
  auto engine = std::make_unique<Engine>();
  for (CommandInfo& info : engine->commands.entries)
    if (info.handler && &info != &engine->commands.entries[kCall] && &info != &engine->commands.entries[kBlock] &&
        &info != &engine->commands.entries[kReturn] && &info != &engine->commands.entries[kFrameStart])
      info.handler = DoNothing;
  platform::ManualTickSource ticks;
  engine->ticks = &ticks;
  LoadProject(*engine, stream);
  RunFrame(*engine);  // the first frame moves the walk start to FrameStart
  const Validation v = ValidateProject(stream);
  state.counters["bytes"] = static_cast<double>(v.summary.streamBytes);
  state.counters["commands"] = static_cast<double>(v.summary.commandCount);
  for (auto _ : state) RunFrame(*engine);
}
BENCHMARK(BM_RunFrameEmptyHandlers)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fx
