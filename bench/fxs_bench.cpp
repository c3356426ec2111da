// dis and asm of a stream shaped like the full show: 7,661,272 bytes, 2,497
// commands, 25 HLSL sources of a few kilobytes, 1,708 note rows with notes,
// 17 delay lines, names with stale bytes after their terminators.
#include <benchmark/benchmark.h>

#include <random>

#include "program/schema.h"
#include "testing/stream_builder.h"
#include "program/validate.h"
#include "tools/fxs/assembler.h"
#include "tools/fxs/disassembler.h"

namespace fx::fxs {
namespace {

// Starts with an include comment and a constant block named after `index`, then appends one
// function line at a time until the text is at least `bytes` long, so it can overshoot by one
// line; naming each function after the length reached so far keeps the names distinct.
std::string HlslSource(int index, size_t bytes) {
  std::string source = "//include lib\r\ncbuffer B" + std::to_string(index) + " : register(b1) { float4 p[4]; };\r\n";
  while (source.size() < bytes)
    source += "float4 f" + std::to_string(source.size()) + "(float4 x) { return x * p[1] + sin(x.yzwx * 3.1); }\r\n";
  return source;
}

std::vector<uint8_t> ShowShapedStream() {
  // Fixed seed, so the note and gap values, and with them the stream's bytes, are the same on
  // every run.
  std::mt19937 rng(7);
  StreamBuilder b;
  int commands = 0;
  auto add = [&](const char* name, FieldList fields = {}) {
    b.Add(name, fields);
    ++commands;
  };
  add("ProjectStart");
  for (int i = 0; i < 3; ++i) add("Camera", {{"lens", 60}, {"depth", 1}, {"orthographic", 1}});
  for (int i = 0; i < 9; ++i) add("Call", {{"block", 7 + i}});
  add("FrameStart");
  add("Tempo", {{"tempo", 160}});
  int rows = 0;
  for (int t = 0; t < 9; ++t) {
    add("Track", {{"name", "guitar"}, {"volume", 200}, {"pan", -35 + t * 8}});
    // Track 0 has four patterns and the other eight have three, 28 in all; at 61 rows each that is
    // exactly 1,708, so the `rows` cap never cuts a pattern short.
    for (int p = 0; p < (t == 0 ? 4 : 3); ++p) {
      add("Pattern", {{"start", 66150 * p}, {"rows", 61}, {"repeats", 8}, {"speed", 4}});
      for (int r = 0; r < 61 && rows < 1708; ++r, ++rows)
        add("NoteRow", {{"note", r % 3 == 1 ? 0 : static_cast<int>(3 + rng() % 78)}, {"gap", static_cast<int>(rng() % 36)}});
    }
    add("Oscillator", {{"volume", 180}, {"waveform", 2}});
    for (int e = 0; e < 3; ++e) {
      add("Envelope", {{"value", 100}, {"slot", e}});
      for (int p = 0; p < 3; ++p) add("EnvelopePoint", {{"time", 1000 * p}, {"value", 50 * p}});
    }
    add("Filter", {{"frequency", 1000}, {"bandwidth", 208}});
    add("DelayLine", {{"delay", 300}, {"feedback", 40}});
    // Tracks 0 to 7 get a second delay line, making 9 + 8 = 17 in all.
    if (t < 8) add("DelayLine", {{"delay", 150}});
  }
  add("MasterMix");
  add("SongEnd");
  add("Call", {{"block", 17}});
  add("TimeSpan", {{"samplesA", 5821200}, {"samplesB", 1058400}});
  add("FrameEnd");
  const char* blocks[] = {"Targets", "Textures", "sLib",  "sRender", "sGeo",  "sPost", "MAIN",  "cubemapCreator",
                          "speaker", "wire",     "sound", "wire3",   "wire2", "wire4", "plate", "plate2", "post", "SCENE"};
  int shaders = 0;
  // Each block gets its definitions by index: 26 targets in block 0, shaders in blocks 2 to 5 (6 +
  // 6 + 6 + 7 = 25), draw passes and materials in block 6, and 48 Camera and CameraMotion pairs in
  // block 17.
  for (int k = 0; k < 18; ++k) {
    add("Block", {{"name", blocks[k]}});
    if (k == 0)
      for (int i = 0; i < 26; ++i) add("TargetDef", {{"name", "target" + std::to_string(i)}, {"sizeCode", 5 + i % 4}});
    if (k >= 2 && k <= 5)
      for (int i = 0; i < (k == 5 ? 7 : 6); ++i, ++shaders)
        add("ShaderDef", {{"name", "shader" + std::to_string(shaders)}, {"source", HlslSource(shaders, 3000)}});
    if (k == 6) {
      for (int i = 0; i < 18; ++i) add("DrawPass", {{"shader", 3 + i}, {"gridWidth", 64}, {"params", {100, 0, 2}}});
      for (int i = 0; i < 7; ++i) add("MaterialDef", {{"name", "material" + std::to_string(i)}, {"params", {200, 180}}});
    }
    if (k == 17)
      for (int i = 0; i < 48; ++i) add("Camera", {{"start", i * 5}, {"rotY", i * 7}}), add("CameraMotion", {{"rotY", 100}});
    add("Return");
  }
  constexpr int64_t kShowBytes = 7'661'271;
  while (commands < 2497) {
    // The bytes still free toward kShowBytes after reserving 10 for each command that comes after
    // this one; the largest command whose threshold fits is added, and the loop stops at exactly
    // 2,497 commands.
    const int64_t left = kShowBytes - b.Size() - 10 * (2496 - commands);
    add(left >= 2954 ? "MultiTap" : left >= 56 ? "Filter" : "CullMode");
  }
  // The walk below steps by each opcode's Describe size, stops at a zero opcode or at the last
  // byte, and writes 'x' 30 bytes into every Block command.
  std::vector<uint8_t> stream = b.Bytes();
  // Stale bytes after names, as an authoring tool leaves them.
  for (size_t at = 0; at + 1 < stream.size() && stream[at] != 0; at += Describe(stream[at]).size)
    if (stream[at] == kBlock) stream[at + 30] = 'x';
  return stream;
}

const std::vector<uint8_t>& Stream() {
  // Built on the first call and shared by both benchmarks, so its construction is never timed.
  static const std::vector<uint8_t> stream = ShowShapedStream();
  return stream;
}

void Counters(benchmark::State& state) {
  state.counters["bytes"] = static_cast<double>(Stream().size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Stream().size()));
}

void BM_Disassemble(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Disassemble(Stream(), {.sourceFolder = "shaders"}));
  Counters(state);
}
BENCHMARK(BM_Disassemble)->Unit(benchmark::kMillisecond);

void BM_Assemble(benchmark::State& state) {
  // Disassembled once before the loop, so only Assemble is timed.
  const Disassembly text = Disassemble(Stream(), {.sourceFolder = "shaders"});
  // Answers each path from the disassembly's in-memory files; a path with no match leaves `bytes`
  // unchanged, and the read always reports success.
  const FileReader reader = [&](const std::string& path, std::string& bytes, std::string&) {
    for (const SourceFile& f : text.files)
      if (f.path == path) bytes = f.bytes;
    return true;
  };
  for (auto _ : state) {
    const Assembly a = Assemble(text.text, reader);
    if (a.bytes != Stream()) state.SkipWithError("the round trip changed the stream");
  }
  Counters(state);
  state.counters["textBytes"] = static_cast<double>(text.text.size());
}
BENCHMARK(BM_Assemble)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fx::fxs
