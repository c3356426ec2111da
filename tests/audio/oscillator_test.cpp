#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/devices.h"
#include "audio/harness.h"
#include "audio/noise_block.h"
#include "numeric/numeric.h"
#include "program/bytes.h"

namespace fx {
namespace {

using testing::MusicEngine;

constexpr double kRadiansPerSampleHz = 0.00014247585730566893;

// One track, one pattern of one row holding `note` from `start` on, then the
// given oscillators.
struct Synth {
  StreamBuilder b;
  std::vector<int64_t> oscillators;
};
Synth SynthOf(int note, std::vector<FieldList> oscillators, int start = 0) {
  Synth s;
  s.b.Add("Tempo", {{"tempo", 160}}).Add("Track", {{"volume", 255}});
  s.b.Add("Pattern", {{"start", start}, {"rows", 1}, {"repeats", 300}, {"speed", 4}});
  s.b.Add("NoteRow", {{"note", note}});
  for (FieldList f : oscillators) s.oscillators.push_back(s.b.Add("Oscillator", f).LastOffset());
  s.b.Add("MasterMix");
  return s;
}

std::vector<int16_t> RenderLeft(MusicEngine& m, int firstFrame, int frames) {
  std::vector<int16_t> out;
  for (int k = firstFrame; k < firstFrame + frames; ++k) {
    m.RunAt(k);
    std::vector<int16_t> block = testing::LeftOf(m.Block(0), 735);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

TEST(Oscillator, NoteValue33Is110Hz) {
  const float base = 16.351599f * std::exp2(33 * 0.0833333358f);
  EXPECT_NEAR(base, 110.0, 1e-3);
  Synth s = SynthOf(34, {{{"volume", 255}, {"waveform", 0}}});
  MusicEngine m;
  m.Load(s.b);
  EXPECT_NEAR(testing::ZeroCrossingHz(RenderLeft(m, 0, 60)), 110.0, 0.2);
}

TEST(Oscillator, PatternStartZeroesBothPhasesAtItsSample) {
  // Start 3,175,200 = 735 * 4320: the phase is 0 at sample 0 of that block and
  // grows by F * 2 pi / 44,100 in double per sample.
  Synth s = SynthOf(61, {{{"volume", 255}, {"waveform", 0}, {"phase", 1.234}, {"vibratoPhase", 5.0}}}, 3175200);
  MusicEngine m;
  m.Load(s.b);
  m.RunAt(4320);
  // The held note's lane is 60 up to the rounding of its glide from 60 to 60.
  const float* notes = m.audio().Lane(kNoteLane);
  double phase = 0.0;
  for (int i = 0; i < 735; ++i) {
    ASSERT_NEAR(notes[i], 60.0f, 1e-4f);
    const float F = 16.351599f * std::exp2(notes[i] * 0.0833333358f);
    const int16_t expected = static_cast<int16_t>(ClampF(1.0f * (32767.0f * std::sin(static_cast<float>(phase))),
                                                         -32767.0f, 32767.0f));
    ASSERT_EQ(m.Block(0)[2 * i], expected) << i;
    ASSERT_EQ(m.Block(0)[2 * i + 1], expected) << i;
    phase += static_cast<double>(F) * kRadiansPerSampleHz;
  }
  EXPECT_EQ(ReadF64(m.At(s.oscillators[0]), 14), phase);
  EXPECT_EQ(ReadF64(m.At(s.oscillators[0]), 22), 0.0);
  // The next block continues from the stored phase.
  m.RunAt(4321);
  EXPECT_EQ(m.Block(0)[0], static_cast<int16_t>(32767.0f * std::sin(static_cast<float>(phase))));
}

TEST(Oscillator, PhasesAreKeptOnlyWhilePlayingOrPrerolling) {
  const struct {
    int playing, prerolling;
    bool kept;
  } cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}};
  for (const auto& c : cases) {
    Synth s = SynthOf(61, {{{"volume", 255}}});
    MusicEngine m;
    m.Load(s.b);
    m.RunAt(3, c.prerolling, c.playing);
    EXPECT_EQ(ReadF64(m.At(s.oscillators[0]), 14) != 0.0, c.kept) << c.playing << c.prerolling;
  }
}

TEST(Oscillator, FullVolumeSinePeaksAtFullScale) {
  Synth s = SynthOf(58, {{{"volume", 255}, {"waveform", 0}}});
  MusicEngine m;
  m.Load(s.b);
  const std::vector<int16_t> left = RenderLeft(m, 0, 30);
  const auto [lo, hi] = std::minmax_element(left.begin(), left.end());
  EXPECT_GE(*hi, 32766);
  EXPECT_LE(*lo, -32766);
  EXPECT_GE(*lo, -32767);
}

TEST(Oscillator, UnknownWaveformWritesZeroThroughTheOutputOperator) {
  const FieldList sine = {{"volume", 200}, {"waveform", 0}};
  Synth alone = SynthOf(61, {sine});
  MusicEngine reference;
  reference.Load(alone.b);
  const std::vector<int16_t> expected = RenderLeft(reference, 0, 2);
  const struct {
    int op;
    bool unchanged;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
  for (const auto& c : cases) {
    Synth s = SynthOf(61, {sine, {{"volume", 255}, {"waveform", 7}, {"outputOp", c.op}}});
    MusicEngine m;
    m.Load(s.b);
    const std::vector<int16_t> got = RenderLeft(m, 0, 2);
    if (c.unchanged) EXPECT_EQ(got, expected) << "op " << c.op;
    else EXPECT_EQ(std::count(got.begin(), got.end(), 0), static_cast<long>(got.size())) << "op " << c.op;
  }
}

TEST(Oscillator, SecondOscillatorAddsAndEachStageClamps) {
  const FieldList sine = {{"volume", 255}, {"waveform", 0}};
  Synth one = SynthOf(50, {sine});
  Synth two = SynthOf(50, {sine, {{"volume", 255}, {"waveform", 0}, {"outputOp", 1}}});
  MusicEngine a, b;
  a.Load(one.b);
  b.Load(two.b);
  const std::vector<int16_t> single = RenderLeft(a, 0, 4), sum = RenderLeft(b, 0, 4);
  int clipped = 0;
  for (size_t i = 0; i < single.size(); ++i) {
    if (std::abs(single[i]) >= 16384) {
      ASSERT_EQ(std::abs(sum[i]), 32767) << i;
      ++clipped;
    } else {
      ASSERT_LE(std::abs(sum[i] - 2 * single[i]), 1) << i;
    }
  }
  EXPECT_GT(clipped, 100);
}

double MeanDifference(const std::vector<int16_t>& x, const std::vector<int16_t>& y) {
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) sum += std::abs(x[i] - y[i]);
  return sum / static_cast<double>(x.size());
}

TEST(Oscillator, KeyTrackingDividesShapeHarmonicAndColour) {
  // At note value 24, amount 255 from note 0 divides M, Nh and La by 25: shape
  // 50 and colour 25 sound as shape 2 and colour 1 without tracking (up to the
  // last bits of the lane's note value), and unlike shape 50 and colour 25.
  for (int waveform : {2, 3, 4}) {
    auto render = [&](int shape, int colour, bool tracked) {
      Synth s = SynthOf(25, {{{"volume", 255}, {"waveform", waveform}, {"shape", shape}, {"colour", colour},
                              {"keyTrackAmount", tracked ? 255 : 0}, {"keyTrackStart", 0}}});
      MusicEngine m;
      m.Load(s.b);
      return RenderLeft(m, 0, 3);
    };
    const std::vector<int16_t> tracked = render(50, 25, true);
    EXPECT_LT(MeanDifference(tracked, render(2, 1, false)), 30) << "waveform " << waveform;
    EXPECT_GT(MeanDifference(tracked, render(50, 25, false)), 1000) << "waveform " << waveform;
  }
}

TEST(Oscillator, NoiseFollowsTheSharedGeneratorReseededAtThePatternStart) {
  Synth s = SynthOf(61, {{{"volume", 255}, {"waveform", 1}}});
  MusicEngine m;
  m.Load(s.b);
  m.audio().noise.Seed(12345);
  m.RunAt(0);
  uint32_t state = 0;  // reseeded with 0 at sample 0
  for (int i = 0; i < kBlockFrames; ++i) {
    state = state * 214013u + 2531011u;
    const int r = static_cast<int>((state >> 16) & 0x7FFF);
    const float w = static_cast<float>((r % 32767 - 16383.5) * 6.103701895199438e-5);
    EXPECT_EQ(m.Block(0)[2 * i], static_cast<int16_t>(32767.0f * w)) << i;
  }
  NoiseGenerator g;
  g.Seed(1);
  EXPECT_EQ((std::vector<int>{g.Next(), g.Next(), g.Next(), g.Next(), g.Next()}),
            (std::vector<int>{41, 18467, 6334, 26500, 19169}));
  g.Seed(0);
  EXPECT_EQ(g.Next(), 38);
}

// The draws of a run, four generator states side by side, against the
// generator drawn one at a time: every value and the state left behind.
TEST(Oscillator, NoiseDrawsOfARunAreTheGeneratorsDrawsInOrder) {
  for (const uint32_t seed : {0u, 1u, 0x7FFF0000u, 0xFFFFFFFFu}) {
    for (const int32_t count : {0, 1, 7, 8, 9, 10, 11, 12, 735}) {
      NoiseGenerator one, run;
      one.Seed(seed);
      run.Seed(seed);
      std::vector<int32_t> draws(static_cast<size_t>(count) + 1, -1);
      NoiseDraws(run, draws.data(), count);
      for (int32_t i = 0; i < count; ++i) ASSERT_EQ(draws[i], one.Next() % 32767) << seed << " " << count << " " << i;
      EXPECT_EQ(draws[count], -1) << "written past the run";
      EXPECT_EQ(run.state, one.state) << seed << " " << count;
    }
  }
}

TEST(Oscillator, VibratoSwingsThePitchAroundTheNote) {
  // Depth 137 at 64 / 16 = 4 Hz on note value 57 (440 Hz): the swing is
  // 0.2 * 137 * (2^(56/12) - 2^(58/12)) = -85.2 Hz times the vibrato's sine.
  Synth s = SynthOf(58, {{{"volume", 255}, {"vibratoDepth", 137}, {"vibratoRate", 64}}});
  MusicEngine m;
  m.Load(s.b);
  const std::vector<int16_t> left = RenderLeft(m, 0, 60);
  EXPECT_NEAR(testing::ZeroCrossingHz(left), 440.0, 1.0);  // four whole vibrato cycles
  const double swing = 0.2 * 137 * (std::exp2(56 / 12.0) - std::exp2(58 / 12.0));
  EXPECT_NEAR(swing, -85.2, 0.1);
  // Over the first half cycle the sine averages 2 / pi: the pitch lies below.
  const std::vector<int16_t> first(left.begin(), left.begin() + 44100 / 8);
  EXPECT_NEAR(testing::ZeroCrossingHz(first), 440.0 + swing * 2 / M_PI, 3.0);
}

// Waveforms 2 to 4 with vibrato, sample by sample against their formulas: the
// expected block is worked out here from the note lane and the fields alone,
// with fx's own functions (the same bits on every machine).
TEST(Oscillator, WaveformsTwoToFourWithVibratoFollowTheirFormulas) {
  const struct {
    int waveform, shape, colour, offset;
  } cases[] = {{2, 5, 60, 0}, {3, 3, 90, 0}, {4, 9, 120, 40}, {4, 30, 255, -70}};
  for (const auto& c : cases) {
    // Vibrato of depth 137 at 204 / 16 Hz, from a vibrato phase where its sine is large.
    Synth s = SynthOf(58, {{{"volume", 255}, {"waveform", c.waveform}, {"shape", c.shape}, {"colour", c.colour},
                            {"offset", c.offset}, {"vibratoDepth", 137}, {"vibratoRate", 204},
                            {"phase", 0.75}, {"vibratoPhase", 1.3}}});
    MusicEngine m;
    m.Load(s.b);
    m.RunAt(3);
    const float* notes = m.audio().Lane(kNoteLane);
    const float h = c.offset / 255.0f, P2 = static_cast<float>(c.shape), C2 = std::ceil(P2);
    const float A4 = static_cast<float>(c.colour), R5 = 137.0f, R6 = 204.0f / 16.0f;
    double phase = 0.75, vib = 1.3;
    for (int i = 0; i < 735; ++i) {
      const float u = static_cast<float>(static_cast<double>(notes[i]) + 0.1 * 0.0);
      const float base = 16.351599f * numeric::Exp2(u * 0.0833333358f);
      const float span = numeric::Exp2((u - 1.0f) * 0.0833333358f) - numeric::Exp2(u * 0.0833333358f + 0.0833333358f);
      const float F = static_cast<float>(base + numeric::Sin(vib) * static_cast<double>(span * 0.2f * R5));
      const float K = static_cast<float>(phase), M = P2, Nh = C2, La = A4;
      float w = 0.0f;
      if (c.waveform == 2) {
        const float mm = 1.0f - 1.0f / std::max(M * M, 2.0f);
        w = (0.5f - numeric::Cos(K * Nh) * La / 255.0f) * numeric::Asin(mm * numeric::Cos(K)) / mm;
      } else if (c.waveform == 3) {
        const float Q = numeric::Pow(1.0f - std::fabs(numeric::Sin(-K / 2.0f)), std::max(M, 0.0f));
        const float f = -K * 0.15915494f - std::floor(-K * 0.15915494f);
        const float S = (1.0f - Q) * f + Q * 0.5f;
        const float U = numeric::Cos(-K * Nh) * La;
        w = (S - 0.5f) - (S * U * 0.007843138f - U * 0.003921569f);
      } else {
        const float g = numeric::Sin(K) + numeric::Cos(K) - 4.0f * h;
        w = numeric::Atan(g * M) + numeric::Sin(K * Nh) * (La / 255.0f) * std::min(std::fabs(0.125f / numeric::Atan(g)), 1.0f);
      }
      const float v = std::min(std::max(1.0f * (32767.0f * w), -32767.0f), 32767.0f);
      ASSERT_EQ(m.Block(0)[2 * i], static_cast<int16_t>(v)) << "waveform " << c.waveform << " sample " << i;
      phase += static_cast<double>(F) * kRadiansPerSampleHz;
      vib += static_cast<double>(R6) * kRadiansPerSampleHz;
    }
    EXPECT_EQ(ReadF64(m.At(s.oscillators[0]), 14), phase) << c.waveform;
    EXPECT_EQ(ReadF64(m.At(s.oscillators[0]), 22), vib) << c.waveform;
  }
}

}  // namespace
}  // namespace fx
