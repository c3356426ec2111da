// The music engine on a song shaped like the carried project's music: the time
// of one audio frame (mean, 99th percentile and worst), a decaying tail, and a
// whole 205-second offline render.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <fstream>
#include <vector>

#include "app/offline.h"
#include "program/validate.h"
#include "song_fixture.h"

namespace fx {
namespace {

// The thread's processor time: on a shared machine, wall time also counts the
// other processes that ran in between.
double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

void CountSong(benchmark::State& state, const std::vector<uint8_t>& song) {
  const Validation v = ValidateProject(song);
  if (!v.Ok()) state.SkipWithError(v.problems[0].ToString().c_str());
  const auto& n = v.summary.opcodeCounts;
  state.counters["patterns"] = n[9];
  state.counters["rows"] = n[10];
  state.counters["envelopes"] = n[11];
  state.counters["points"] = n[12];
  state.counters["filters"] = n[30];
  state.counters["delays"] = n[32];
}

// Frame steps of the offline player from `startFrame` on, one audio frame each;
// the counters give the mean, the 99th percentile and the worst frame in
// milliseconds of processor time.
void MeasureFrames(benchmark::State& state, const std::vector<uint8_t>& song, int32_t startFrame) {
  auto player = std::make_unique<OfflinePlayer>();
  player->Load(song, startFrame);
  for (int i = 0; i < 3; ++i) player->Refresh();  // first frame, pre-roll and the restart
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    const double t0 = ThreadMs();
    player->Refresh();
    ms.push_back(ThreadMs() - t0);
  }
  double total = 0;
  for (double t : ms) total += t;
  state.counters["mean_ms"] = total / static_cast<double>(ms.size());
  std::sort(ms.begin(), ms.end());
  state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
  state.counters["worst_ms"] = ms.back();
}

// 50 seconds in, every track playing.
void BM_AudioFrame(benchmark::State& state) {
  static const std::vector<uint8_t> song = bench::ShowShapedSong();
  CountSong(state, song);
  MeasureFrames(state, song, 3000);
}
BENCHMARK(BM_AudioFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

// Every parameter of every device modulated, changing every sample.
void BM_EverySlotModulated(benchmark::State& state) {
  static const std::vector<uint8_t> song = bench::ShowShapedSong({.everySlotModulated = true});
  CountSong(state, song);
  MeasureFrames(state, song, 3000);
}
BENCHMARK(BM_EverySlotModulated)->Unit(benchmark::kMillisecond)->Iterations(600);

// Each pattern plays one note and rests: envelopes, filters and delays decay
// toward silence, through denormal floats.
void BM_DecayingTail(benchmark::State& state) {
  static const std::vector<uint8_t> song = bench::ShowShapedSong({.firstNoteOnly = true});
  MeasureFrames(state, song, 0);
}
BENCHMARK(BM_DecayingTail)->Unit(benchmark::kMillisecond)->Iterations(1200);

// The whole song offline, as fxtool render does it.
void BM_Render205Seconds(benchmark::State& state) {
  static const std::vector<uint8_t> song = bench::ShowShapedSong();
  for (auto _ : state) {
    auto player = std::make_unique<OfflinePlayer>();
    player->Load(song, 0);
    player->RenderAudio(205 * 60);
    benchmark::DoNotOptimize(player->Pcm(0, 1).data());
  }
}
BENCHMARK(BM_Render205Seconds)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace fx

// --write-songs=DIR writes the songs as project files (song.fxp, tail.fxp, modulated.fxp),
// for fxtool render; otherwise the benchmarks run.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--write-songs=", 14) != 0) continue;
    const std::string dir = argv[i] + 14;
    for (const auto& [name, shape] :
         {std::pair{"/song.fxp", fx::bench::SongShape{}},
          std::pair{"/tail.fxp", fx::bench::SongShape{.firstNoteOnly = true}},
          std::pair{"/modulated.fxp", fx::bench::SongShape{.everySlotModulated = true}}}) {
      const std::vector<uint8_t> song = fx::bench::ShowShapedSong(shape);
      std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(song.data()), song.size());
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
