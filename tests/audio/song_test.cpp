// The benchmark's song, shaped like the carried music, as a whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <xmmintrin.h>

#include "app/offline.h"
#include "app/timeline.h"
#include "program/schema.h"
#include "program/validate.h"
#include "song_fixture.h"

namespace fx {
namespace {

std::vector<int16_t> Render(const std::vector<uint8_t>& song, int frames) {
  OfflinePlayer player;
  player.Load(song);
  player.RenderAudio(frames);
  std::span<const int16_t> pcm = player.Pcm(0, frames);
  return {pcm.begin(), pcm.end()};
}

TEST(Song, HasTheShapeOfTheCarriedMusic) {
  const Validation v = ValidateProject(bench::ShowShapedSong());
  ASSERT_TRUE(v.Ok()) << v.problems[0].ToString();
  const auto& n = v.summary.opcodeCounts;
  EXPECT_EQ(v.summary.tracks.size(), 9u);
  const std::pair<const char*, int64_t> counts[] = {
      {"Pattern", 28},   {"NoteRow", 1708}, {"Oscillator", 9}, {"Envelope", 33}, {"EnvelopePoint", 115},
      {"ModSource", 10}, {"Filter", 19},    {"DelayLine", 17}, {"MultiTap", 5},  {"Shaper", 7},
      {"Saturator", 6},  {"MasterMix", 1},  {"Tempo", 1}};
  for (const auto& [name, count] : counts) EXPECT_EQ(n[*OpcodeByName(name)], count) << name;
}

// The tail where envelopes, filters and delays decay toward silence computes
// with denormal operands, as IEEE arithmetic does, even when the caller's mode
// flushes them to zero (which would hide them: no denormal operand is seen).
TEST(Song, DecayingTailComputesWithDenormalsWhateverTheCallersMode) {
  const std::vector<uint8_t> tail = bench::ShowShapedSong({.firstNoteOnly = true});
  const unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0x3Fu) | 0x8040u);  // flags cleared; flush to zero, denormals are zero
  const std::vector<int16_t> pcm = Render(tail, 160);
  const unsigned after = _mm_getcsr();
  _mm_setcsr(saved);
  EXPECT_NE(after & 0x02u, 0u) << "no denormal operand was computed with";
  EXPECT_EQ(after & 0x8040u, 0x8040u) << "the caller's mode is restored";
  // It is a tail: loud at first, then decaying.
  auto rms = [&](int frame) {
    double sum = 0;
    for (int i = 0; i < 1470; ++i) sum += double(pcm[frame * 1470 + i]) * pcm[frame * 1470 + i];
    return std::sqrt(sum / 1470);
  };
  EXPECT_GT(rms(5), 1000);
  EXPECT_LT(rms(159), rms(5) / 4);
}

// Runs frames on the player's frame step with a clock that moves one frame per step.
void StepFrames(Engine& engine, platform::ManualTickSource& ticks, std::span<const uint8_t> project, int frames) {
  ticks.Set(0);
  engine.ticks = &ticks;
  LoadProject(engine, project);
  StartClock(engine);
  for (int i = 1; i <= frames; ++i) {
    ticks.Set(int64_t{i} * 1'000'000);
    FrameStep(engine);
  }
}

// A reset engine is a fresh one: what an earlier, longer song left in the
// buffers, the sequencer, the slots and the shader image is gone.
TEST(Song, AResetEngineSoundsAsAFreshOne) {
  const std::vector<uint8_t> full = bench::ShowShapedSong();
  const std::vector<uint8_t> tail = bench::ShowShapedSong({.firstNoteOnly = true});
  platform::ManualTickSource ticks{60'000'000, 1};
  auto reused = std::make_unique<Engine>();
  StepFrames(*reused, ticks, full, 90);
  ResetEngine(*reused);
  StepFrames(*reused, ticks, tail, 40);
  auto fresh = std::make_unique<Engine>();
  ResetEngine(*fresh);
  StepFrames(*fresh, ticks, tail, 40);

  const size_t samples = size_t{90} * 1470;
  EXPECT_TRUE(std::equal(reused->audio.pcmBuffer.get(), reused->audio.pcmBuffer.get() + samples,
                         fresh->audio.pcmBuffer.get()));
  EXPECT_EQ(reused->audio.pcmWrittenBytes, fresh->audio.pcmWrittenBytes);
  EXPECT_EQ(std::memcmp(reused->audio.audioWave.get(), fresh->audio.audioWave.get(), sizeof(AudioWave)), 0);
  EXPECT_EQ(reused->timeline.audioFrame, fresh->timeline.audioFrame);
  EXPECT_GT(*std::max_element(fresh->audio.pcmBuffer.get(), fresh->audio.pcmBuffer.get() + samples), 1000);
}

}  // namespace
}  // namespace fx
