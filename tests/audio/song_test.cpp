// The benchmark's song, shaped like the carried music, as a whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "app/offline.h"
#include "program/schema.h"
#include "program/validate.h"
#include "song_fixture.h"

namespace fx {
namespace {

std::vector<int16_t> Render(const std::vector<uint8_t>& song, int frames, bool flushDenormals) {
  OfflinePlayer player;
  player.engine().audio.flushDenormals = flushDenormals;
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

// Flushing denormals to zero in the music handlers changes no sample: the tail
// where envelopes, filters and delays decay toward silence sounds the same.
TEST(Song, DecayingTailSoundsTheSameWithDenormalsFlushed) {
  const std::vector<uint8_t> tail = bench::ShowShapedSong({.firstNoteOnly = true});
  const std::vector<int16_t> flushed = Render(tail, 160, true);
  _mm_setcsr(_mm_getcsr() & ~0x3Fu);  // clear the exception flags
  const std::vector<int16_t> kept = Render(tail, 160, false);
  EXPECT_NE(_mm_getcsr() & 0x02u, 0u) << "the tail did compute with denormal operands";
  EXPECT_EQ(flushed, kept);
  // It is a tail: loud at first, then decaying.
  auto rms = [&](int frame) {
    double sum = 0;
    for (int i = 0; i < 1470; ++i) sum += double(flushed[frame * 1470 + i]) * flushed[frame * 1470 + i];
    return std::sqrt(sum / 1470);
  };
  EXPECT_GT(rms(5), 1000);
  EXPECT_LT(rms(159), rms(5) / 4);
}

}  // namespace
}  // namespace fx
