// The show's music alone: the music commands of project/show.fxs (Tempo, the
// tracks with their patterns and devices, the master mix and the Shaper on the
// mix), played offline as the player plays them. Prints, per kind of device
// (each with its modulation children) and in total, the processor time in ms
// per frame, beside the floor estimated for the device's arithmetic.
//   show_music_bench [--start=FRAME] [--frames=N] [--pcm=FILE]
// (default: the whole song; --pcm writes the 16-bit stereo samples of audio
// frames 0 .. 12,299, the show's 205 seconds, to compare with its WAV).
// Under callgrind (bench/show-music --callgrind) only the measured frames are
// counted, so that its counts per handler give instructions per stereo sample.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "app/offline.h"
#include "program/schema.h"
#include "tools/fxs/assembler.h"

namespace fx {
namespace {

int32_t gStart = 0;
int32_t gFrames = 205 * 60 - 3;
const char* gPcmPath = nullptr;

// The floor per stereo sample, in instructions, of each device's arithmetic as
// the show uses it: what the formulas need per sample (library sin, cos, sinh
// where coefficients change), nothing worked out twice.
struct Kind {
  const char* name;
  std::vector<uint8_t> opcodes;
  const char* floor;
};
const Kind kKinds[] = {
    {"sequencer", {kTempo, kTrack, kPattern, kNoteRow}, "~15 (note lane: one interpolation)"},
    {"oscillator", {kOscillator}, "~25 noise, ~60 sine (library sin)"},
    {"filter", {kFilter}, "~25 steady, ~150 modulated (sin, cos, sinh per sample)"},
    {"delay line", {kDelayLine}, "~30 (noise draw, two reads, two writes, clip)"},
    {"multi-tap", {kMultiTap}, "~3 per tap"},
    {"shaper", {kShaper}, "~8 (memo look-up per value)"},
    {"saturator", {kSaturator}, "~8 (memo look-up per value)"},
    {"master mix", {kMasterMix}, "~3 per track"},
    {"envelope, mod source", {kEnvelope, kEnvelopePoint, kModSource}, "(in their devices)"},
};

// Each music handler timed where the walk calls it; a handler called by another
// (a device's envelopes, a pattern's rows) counts in its caller.
struct Meter {
  Handler original[256] = {};
  double seconds[256] = {};
  int depth = 0;
};
Meter gMeter;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void Timed(Program& program) {
  const uint8_t op = program.interp.currentOpcode;
  if (gMeter.depth++ > 0) {
    gMeter.original[op](program);
  } else {
    const double t0 = Now();
    gMeter.original[op](program);
    gMeter.seconds[op] += Now() - t0;
  }
  --gMeter.depth;
}

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// ProjectStart, FrameStart, the per-frame section's music commands, FrameEnd.
std::vector<uint8_t> ShowMusic(std::string& error) {
  const std::string dir = FX_SOURCE_DIR "/project/";
  std::ifstream in(dir + "show.fxs");
  std::stringstream text;
  text << in.rdbuf();
  const fxs::Assembly a = fxs::Assemble(text.str(), [&](const std::string& path, std::string& bytes, std::string&) {
    std::ifstream f(dir + path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    bytes = s.str();
    return static_cast<bool>(f);
  });
  if (!a.Ok()) {
    error = "show.fxs: " + a.errors[0].message;
    return {};
  }
  std::vector<uint8_t> out;
  const auto append = [&](const uint8_t* p) { out.insert(out.end(), p, p + Describe(*p).size); };
  std::vector<uint8_t> start(Describe(kProjectStart).size, 0), frameStart(Describe(kFrameStart).size, 0),
      frameEnd(Describe(kFrameEnd).size, 0);
  start[0] = kProjectStart, frameStart[0] = kFrameStart, frameEnd[0] = kFrameEnd;
  append(start.data());
  append(frameStart.data());
  bool perFrame = false;
  for (const uint8_t* p = a.bytes.data(); *p != kEnd; p += Describe(*p).size) {
    if (*p == kFrameStart) perFrame = true;
    if (*p == kFrameEnd) break;
    if (perFrame && Describe(*p).subsystem == Subsystem::Music) append(p);
  }
  append(frameEnd.data());
  out.push_back(kEnd);
  return out;
}

void BM_ShowMusic(benchmark::State& state) {
  std::string error;
  static const std::vector<uint8_t> song = ShowMusic(error);
  if (song.empty()) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto player = std::make_unique<OfflinePlayer>();
    player->Load(song, gStart);
    CommandTable& table = player->engine().commands;
    gMeter = Meter{};
    for (const Kind& kind : kKinds)
      for (uint8_t op : kind.opcodes) gMeter.original[op] = table[op].handler, table.entries[op].handler = Timed;
    for (int i = 0; i < 3; ++i) player->Refresh();  // first frame, pre-roll and the restart
    for (double& s : gMeter.seconds) s = 0.0;
    // Device times are wall clock (cheap to read); each frame's are scaled to its
    // processor time, which leaves out what other processes took meanwhile.
    double cpuTotal = 0.0, musicTotal = 0.0;
    std::vector<double> perKind(std::size(kKinds), 0.0);
    CALLGRIND_START_INSTRUMENTATION;
    for (int32_t f = 0; f < gFrames; ++f) {
      double before[256];
      std::memcpy(before, gMeter.seconds, sizeof(before));
      const double c0 = ThreadSeconds(), w0 = Now();
      player->Refresh();
      const double w = Now() - w0, c = ThreadSeconds() - c0;
      const double scale = w > 0.0 ? c / w : 1.0;
      cpuTotal += c;
      for (size_t k = 0; k < std::size(kKinds); ++k)
        for (uint8_t op : kKinds[k].opcodes) {
          const double d = (gMeter.seconds[op] - before[op]) * scale;
          perKind[k] += d;
          musicTotal += d;
        }
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    if (gPcmPath != nullptr) {
      const std::span<const int16_t> pcm = player->Pcm(0, 205 * 60);
      std::ofstream(gPcmPath, std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()), pcm.size_bytes());
    }
    const double perFrame = 1e3 / gFrames;
    state.counters["frame_ms"] = cpuTotal * perFrame;
    state.counters["music_ms"] = musicTotal * perFrame;
    std::printf("\n%-22s %9s   %s\n", "device", "ms/frame", "floor, instructions per stereo sample");
    for (size_t k = 0; k < std::size(kKinds); ++k)
      std::printf("%-22s %9.4f   %s\n", kKinds[k].name, perKind[k] * perFrame, kKinds[k].floor);
    std::printf("%-22s %9.4f\n%-22s %9.4f   (%d frames from %d)\n\n", "music handlers", musicTotal * perFrame,
                "frame step", cpuTotal * perFrame, gFrames, gStart);
  }
}
BENCHMARK(BM_ShowMusic)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace fx

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--start=", 8) == 0) fx::gStart = std::atoi(argv[i] + 8);
    else if (std::strncmp(argv[i], "--frames=", 9) == 0) fx::gFrames = std::atoi(argv[i] + 9);
    else if (std::strncmp(argv[i], "--pcm=", 6) == 0) fx::gPcmPath = argv[i] + 6;
    else rest.push_back(argv[i]);
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
