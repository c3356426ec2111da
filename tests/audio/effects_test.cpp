// The effects: waveshaper curves, Shaper, Saturator, Filter, DelayLine and
// MultiTap, each run directly on a block the test fills.
#include <gtest/gtest.h>
#include <algorithm>
#include <bit>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <utility>

#include "audio/audio_state.h"
#include "audio/devices.h"
#include "audio/modulation.h"
#include "audio/harness.h"
#include "audio/shape_memo.h"
#include "numeric/numeric.h"
#include "program/bytes.h"

namespace fx {
namespace {

using testing::FillBlock;
using testing::MusicEngine;

// One effect command at offset 0, run on track 0's block.
struct Effect {
  MusicEngine m;
  explicit Effect(const StreamBuilder& b) { m.Load(b); }
  std::vector<int16_t> Run(const std::vector<int16_t>& mono, int frame = 0) {
    FillBlock(m.Block(0), mono);
    m.RunCommand(0, 0, frame);
    return testing::LeftOf(m.Block(0), 735);
  }
  uint8_t* Command() { return m.At(0); }
};

std::vector<int16_t> Constant(int16_t v) { return std::vector<int16_t>(735, v); }
std::vector<int16_t> Impulse(int16_t v, int at = 0) {
  std::vector<int16_t> block(735, 0);
  block[at] = v;
  return block;
}

TEST(Shape, CurvesAtTheirEdgeCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    uint8_t type;
    float x, expected;
  } cases[] = {
      {"clip above", kShapeClip, 40000, 32767},
      {"clip below", kShapeClip, -40000, -32767},
      {"clip of NaN is its lower bound", kShapeClip, nan, -32767},
      {"fold within range", kShapeFold, 12345, 12345},
      {"fold above", kShapeFold, 40000, 25534},
      {"fold below", kShapeFold, -40000, -25534},
      {"fold far above", kShapeFold, 100000, -31068},
      {"sine at 0", kShapeSine, 0, 0},
      {"bright at 0", kShapeBright, 0, 0},
      {"tanh at 0", kShapeTanh, 0, 0},
      {"tanh far beyond full scale saturates", kShapeTanh, 3e6f, 32767},
      {"tanh far below", kShapeTanh, -1e9f, -32767},
      {"unknown type passes", 9, 123456, 123456},
  };
  for (const auto& c : cases) EXPECT_EQ(Shape(c.type, c.x), c.expected) << c.what;
  EXPECT_EQ(TruncToInt(Shape(kShapeTanh, 32767)), 24955);  // 32,767 * tanh 1
  EXPECT_NEAR(Shape(kShapeSine, 100), 100, 0.01);          // like x near 0
  EXPECT_NEAR(Shape(kShapeSine, 32767), 32767 * std::sin(1.0), 1);
}

// tanh is sinh / cosh of the double argument with the sinh rounded to f32; the
// engine gets both from series or exponentials, and from one expm1 near f32
// rounding boundaries. Every f32 input gives the same result as the C
// library's sinh and cosh (all of them were compared once; here a spread of 22
// million, some of which take the careful path), up to where the f32 sinh
// overflows (89.4159851): only beyond it does tanh saturate.
TEST(Shape, TanhAgreesWithTheLibrarysSinhAndCosh) {
  int64_t compared = 0, belowOne = 0;
  for (uint32_t bits = 0x00800000; bits <= 0x42b40000; bits += 97) {
    float x;
    std::memcpy(&x, &bits, 4);
    float expected[2];
    for (int k = 0; k < 2; ++k) {
      const float v = k == 0 ? x : -x;
      const float s = static_cast<float>(std::sinh(static_cast<double>(v)));
      expected[k] = std::isinf(s) ? std::copysign(1.0f, v) : static_cast<float>(s / std::cosh(static_cast<double>(v)));
      ASSERT_EQ(TanhF(v), expected[k]) << v;
      ++compared;
      belowOne += v > 89.0f && expected[k] < 1.0f;
    }
    // The filters' two channels at once: each lane as TanhF, whichever way
    // the other lane goes (here x with -x, and x with a value near 1).
    const float other = 1.0f - 0x1p-20f * static_cast<float>(bits % 64);
    for (const auto& [l, r] : {std::pair{x, -x}, std::pair{other, x}}) {
      float lanes[4];
      _mm_storeu_ps(lanes, TanhPair(_mm_setr_ps(l, r, 0.0f, 0.0f)));
      ASSERT_EQ(std::bit_cast<uint32_t>(lanes[0]), std::bit_cast<uint32_t>(TanhF(l))) << l << " beside " << r;
      ASSERT_EQ(std::bit_cast<uint32_t>(lanes[1]), std::bit_cast<uint32_t>(TanhF(r))) << r << " beside " << l;
    }
  }
  for (const float v : {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    float lanes[4];
    _mm_storeu_ps(lanes, TanhPair(_mm_setr_ps(v, 0.5f, 0.0f, 0.0f)));
    EXPECT_EQ(std::bit_cast<uint32_t>(lanes[0]), std::bit_cast<uint32_t>(TanhF(v))) << v;
  }
  EXPECT_GT(compared, 20'000'000);
  EXPECT_GT(belowOne, 20);  // between 89 and the overflow the f32 sinh still rounds below
  // ShapeTanh stores 32,766 there where the quotient is 1 - 2^-24, and saturates beyond.
  EXPECT_EQ(TruncToInt(Shape(kShapeTanh, 89.2f * 32767.0f)),
            TruncToInt(32767.0f * static_cast<float>(static_cast<float>(std::sinh(double(89.2f * 32767.0f * 3.0518509e-5f))) /
                                                     std::cosh(double(89.2f * 32767.0f * 3.0518509e-5f)))));
  EXPECT_EQ(Shape(kShapeTanh, 89.42f * 32767.0f), 32767.0f);
  EXPECT_EQ(Shape(kShapeTanh, -89.42f * 32767.0f), -32767.0f);
}

// The curves with a sine and an arc tangent, away from 0, against their formulas
// (f32 throughout, tanh as the f32 sinh over the cosh of the double argument),
// with fx's own functions, which give the same bits on every machine.
TEST(Shape, SineWarmAndBrightFollowTheirFormulas) {
  auto tanh = [](float w) { return TanhCareful(w); };
  for (float x : {1.0f, -250.0f, 1000.0f, 12345.0f, -20000.0f, 32767.0f, 45000.5f, -70000.0f, 250000.0f}) {
    const float w = x * 3.0518509e-5f;
    const float sine = numeric::Sin(x * x * 9.313794e-10f) * (1073676288.0f / x);
    const float vWarm = x * x * 1.5522991e-10f;
    const float warm = (2.0f * tanh(w) + numeric::Atan2(numeric::Sin(vWarm), numeric::Cos(vWarm) + 1.51f)) * 8191.75f;
    const float v = x * x * 9.313794e-10f;
    const float bright = 2.0f * tanh(w) * 12135.926f + numeric::Atan2(numeric::Sin(1.811f * v), numeric::Cos(v) + 1.9001f) / w * 9708.74f;
    EXPECT_EQ(Shape(kShapeSine, x), sine) << x;
    EXPECT_EQ(Shape(kShapeWarm, x), warm) << x;
    EXPECT_EQ(Shape(kShapeBright, x), bright) << x;
  }
  // Landmarks: ShapeSine is 32,767 sin 1 at full scale, ShapeWarm at full scale
  // is (2 tanh 1 + atan2(sin(1/6), cos(1/6) + 1.51)) x 8,191.75.
  EXPECT_NEAR(Shape(kShapeSine, 32767), 27572.48, 0.05);
  EXPECT_NEAR(Shape(kShapeWarm, 32767), (2 * std::tanh(1.0) + std::atan2(std::sin(1 / 6.0), std::cos(1 / 6.0) + 1.51)) * 8191.75, 0.5);
}

TEST(Shape, CurvesOneToFiveStayNearFullScaleForAnyInput) {
  for (uint8_t type = 1; type <= 5; ++type) {
    for (float x = 1e-3f; x < 1e8f; x *= 1.07f) {
      for (float v : {x, -x}) {
        const float y = Shape(type, v);
        ASSERT_TRUE(std::isfinite(y)) << int(type) << " " << v;
        ASSERT_LE(std::fabs(y), 32767.5f) << int(type) << " " << v;
      }
    }
  }
}

TEST(Shaper, GainCurveAndLevelThenLow16Bits) {
  const struct {
    const char* what;
    int curve, gain, level;
    int16_t in, out;
  } cases[] = {
      {"gain 52 is 2.625 times", 9, 52, 255, 1000, 2625},
      {"beyond 16 bits wraps", 9, 52, 255, 20000, static_cast<int16_t>(52500 - 65536)},
      {"clip curve", 0, 52, 255, 20000, 32767},
      {"level 0 silences", 9, 52, 0, 20000, 0},
      {"fold", 1, 32, 255, 20000, 25534},
  };
  for (const auto& c : cases) {
    Effect e(StreamBuilder().Add("Shaper", {{"curve", c.curve}, {"gain", c.gain}, {"level", c.level}}));
    EXPECT_EQ(e.Run(Constant(c.in))[100], c.out) << c.what;
  }
  Effect bypassed(StreamBuilder().Add("Shaper", {{"curve", 9}, {"gain", 52}, {"level", 255}, {"bypass", 1}}));
  EXPECT_EQ(bypassed.Run(Constant(1000))[0], 1000);
}

TEST(Saturator, SineCompressionPowerCurveAndDrive) {
  const struct {
    const char* what;
    FieldList fields;
    int16_t in, out;
  } cases[] = {
      {"full scale compresses to 32,766", {{"level", 255}}, 32767, 32766},
      {"the sign of the input", {{"level", 255}}, -32767, -32766},
      {"silence stays", {{"level", 255}}, 0, 0},
      {"half scale: 32,767 sin(1.57 * 0.50002)", {{"level", 255}}, 16384, 23161},
      {"pure power curve, squared", {{"level", 255}, {"mix", 255}, {"exponent", 255}}, 16384, 8192},
      {"squared keeps the input's sign", {{"level", 255}, {"mix", 255}, {"exponent", 255}}, -16384, -8192},
      {"drive 255 multiplies by 9 and clamps", {{"level", 255}, {"mix", 255}, {"drive", 255}}, 8000, 32767},
  };
  for (const auto& c : cases) {
    Effect e(StreamBuilder().Add("Saturator", c.fields));
    EXPECT_EQ(e.Run(Constant(c.in))[7], c.out) << c.what;
  }
}

// Steady Shapers and Saturators keep their outputs from block to block; a
// change of parameters between blocks must not return the old ones.
TEST(ShapeMemo, KeptOutputsFollowAChangeOfParameters) {
  Effect shaper(StreamBuilder().Add("Shaper", {{"curve", 9}, {"gain", 52}, {"level", 255}}));
  EXPECT_EQ(shaper.Run(Constant(1000))[3], 2625);
  WriteU16(shaper.Command(), 2, 32);  // gain 32: twice
  EXPECT_EQ(shaper.Run(Constant(1000))[3], 2000);
  Effect saturator(StreamBuilder().Add("Saturator", {{"level", 255}, {"mix", 255}, {"exponent", 255}}));
  EXPECT_EQ(saturator.Run(Constant(16384))[3], 8192);
  WriteU8(saturator.Command(), 5, 0);  // level 0
  EXPECT_EQ(saturator.Run(Constant(16384))[3], 0);
}

TEST(ShapeMemo, WorksOutEachInputOnceAndStaysRightBeyondItsTagsAndTables) {
  ShapeMemos memos;
  int workedOut = 0;
  const auto twice = [&](int16_t x) { return ++workedOut, static_cast<int16_t>(2 * x); };
  const uint8_t devices[70] = {};
  ShapeKey a, b;
  b.values[0] = 1.0f;
  EXPECT_EQ(memos.For(&devices[0], a)(21, twice), 42);
  EXPECT_EQ(memos.For(&devices[0], a)(21, twice), 42);
  EXPECT_EQ(workedOut, 1);
  // Another key empties the table, also when the tags wrap: 65,536 changes in
  // all bring the tag back to the one 21's output was stored with.
  for (int change = 0; change < 65534; ++change) memos.For(&devices[0], change % 2 ? a : b);
  const auto negated = [&](int16_t x) { return ++workedOut, static_cast<int16_t>(-x); };
  EXPECT_EQ(memos.For(&devices[0], b)(21, negated), -21);
  // More devices than tables: each still gets its own outputs.
  for (int round = 0; round < 2; ++round) {
    for (int d = 0; d < 70; ++d) {
      ShapeKey k;
      k.values[0] = static_cast<float>(d);
      const auto plus = [d](int16_t x) { return static_cast<int16_t>(x + d); };
      ASSERT_EQ(memos.For(&devices[d], k)(100, plus), 100 + d) << d;
    }
  }
}

// The audio-EQ cookbook response, computed independently in double.
double CookbookMagnitude(int response, double f0, double dbGain, double bandwidth, double f) {
  const double w0 = 2 * M_PI * f0 / 44100, cs = std::cos(w0), sn = std::sin(w0);
  const double alpha = sn * std::sinh(std::log(2.0) / 2 * bandwidth * w0 / sn), A = std::pow(10, dbGain / 40);
  double b[3], a[3] = {1 + alpha, -2 * cs, 1 - alpha};
  switch (response) {
    case 0: b[0] = (1 - cs) / 2, b[1] = 1 - cs, b[2] = (1 - cs) / 2; break;
    case 1: b[0] = (1 + cs) / 2, b[1] = -(1 + cs), b[2] = (1 + cs) / 2; break;
    case 2: b[0] = alpha, b[1] = 0, b[2] = -alpha; break;
    case 3: b[0] = 1, b[1] = -2 * cs, b[2] = 1; break;
    default:
      b[0] = 1 + alpha * A, b[1] = -2 * cs, b[2] = 1 - alpha * A;
      a[0] = 1 + alpha / A, a[2] = 1 - alpha / A;
  }
  const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / 44100), z2 = z1 * z1;
  return std::abs(b[0] + b[1] * z1 + b[2] * z2) / std::abs(a[0] + a[1] * z1 + a[2] * z2);
}

// Amplitude ratio of a sine of `hz` through the filter, after it settled.
double MeasuredGain(FieldList filter, double hz, double amplitude = 8000) {
  Effect e(StreamBuilder().Add("Filter", filter));
  double in = 0, out = 0;
  for (int frame = 0; frame < 30; ++frame) {
    std::vector<int16_t> block(735);
    for (int i = 0; i < 735; ++i)
      block[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * (frame * 735 + i) / 44100)));
    const std::vector<int16_t> y = e.Run(block, frame);
    if (frame < 20) continue;
    for (int i = 0; i < 735; ++i) in += double(block[i]) * block[i], out += double(y[i]) * y[i];
  }
  return std::sqrt(out / in);
}

TEST(Filter, FiveResponsesMatchTheCookbook) {
  const char* names[] = {"low-pass", "high-pass", "band-pass", "notch", "peak +6 dB"};
  for (int response = 0; response <= 4; ++response) {
    for (double hz : {250.0, 700.0, 1000.0, 1500.0, 4000.0}) {
      const FieldList filter = {{"response", response}, {"frequency", 1000}, {"gain", 6}, {"bandwidth", 0},
                                {"shape", 9}};
      const double expected = CookbookMagnitude(response, 1000, 6, 1, hz);
      const double measured = MeasuredGain(filter, hz);
      EXPECT_NEAR(measured, expected, 0.01 + 0.02 * expected) << names[response] << " at " << hz << " Hz";
    }
  }
}

TEST(Filter, LowPassAt1kHzPassesAFullScale100HzSineAndCuts10kHz) {
  const FieldList lowPass = {{"response", 0}, {"frequency", 1000}, {"bandwidth", 0}, {"shape", 0}};
  EXPECT_NEAR(MeasuredGain(lowPass, 100, 32767), 1.0, 0.01);
  EXPECT_LT(MeasuredGain(lowPass, 10000, 32767), 0.015);
}

TEST(Filter, DriveScalesTheInputAndResponsesAbove4PassIt) {
  const struct {
    int drive;
    int16_t out;
  } cases[] = {{0, 1000}, {42, 3625}, {-79, static_cast<int16_t>(1000 * (-79 * (1.0f / 127) + 1))}, {127, 8937}};
  for (const auto& c : cases) {
    Effect e(StreamBuilder().Add("Filter", {{"response", 7}, {"drive", c.drive}, {"shape", 9}}));
    EXPECT_EQ(e.Run(Constant(1000))[300], c.out) << "drive " << c.drive;
  }
  EXPECT_EQ(static_cast<int16_t>(1000 * (-79 * (1.0f / 127) + 1)), 377);
}

TEST(Filter, DryMixAndStateAcrossBlocks) {
  Effect e(StreamBuilder().Add("Filter", {{"response", 0}, {"frequency", 300}, {"dry", 255}, {"drive", 16}}));
  std::vector<int16_t> block(735);
  for (int i = 0; i < 735; ++i) block[i] = static_cast<int16_t>(i * 40 - 14000);
  EXPECT_EQ(e.Run(block), block);  // all dry
  // The filter still ran: its input state holds the driven last input (x 2).
  EXPECT_EQ(ReadF32(e.Command(), 24), 2.0f * block[734]);
  EXPECT_EQ(ReadF32(e.Command(), 28), 2.0f * block[733]);
  EXPECT_EQ(ReadF32(e.Command(), 32), 2.0f * block[732]);
  EXPECT_NE(ReadS16(e.Command(), 14), 0);
}

TEST(Filter, NotANumberInTheInputStateIsCleared) {
  Effect e(StreamBuilder().Add("Filter", {{"response", 0}, {"frequency", 1000}}));
  WriteF32(e.Command(), 24, std::numeric_limits<float>::quiet_NaN());
  WriteF32(e.Command(), 40, 5000.0f);
  const std::vector<int16_t> out = e.Run(Constant(0));
  EXPECT_EQ(out, Constant(0));
  for (int offset = 24; offset < 48; offset += 4) EXPECT_EQ(ReadF32(e.Command(), offset), 0.0f) << offset;
}

// A filter whose parameters change from sample to sample works out each
// sample's coefficients as a steady filter of that sample's parameters does:
// the block run at once and run sample by sample with steady parameters give
// the same outputs and state, bit for bit. The parameters hold for long spans
// and for three samples, move every sample, and change apart from each other.
TEST(Filter, ModulatedCoefficientsAreEachSamplesSteadyOnes) {
  AudioState audio;  // slot 0 is idle: a parameter bound to it is steady
  const auto steady = [&](float value) { return Param(audio, 0, value, 1.0f); };
  const auto moving = [&](const std::vector<float>& values) {
    Param p = steady(0.0f);
    p.active = true, p.mask = -1;
    std::copy(values.begin(), values.end(), p.values);
    return p;
  };
  std::vector<float> fq(735), gd(735), bw(735);
  std::vector<int16_t> input(2 * 735);
  for (int i = 0; i < 735; ++i) {
    fq[i] = i < 101 ? 2000.0f : i < 402 ? 200.0f + 30.0f * static_cast<float>(i / 3) : 9000.0f - 11.0f * i;
    gd[i] = (i / 50) % 2 ? 6.0f : -3.0f;
    bw[i] = i % 7 == 0 ? 100.0f : 40.0f;
    input[2 * i] = static_cast<int16_t>(20000 * std::sin(i * 0.05));
    input[2 * i + 1] = static_cast<int16_t>(15000 * std::cos(i * 0.031));
  }
  const Param drive = steady(0.5f), frequency = moving(fq), gain = moving(gd), bandwidth = moving(bw);
  for (uint8_t response = 0; response <= 4; ++response) {
    for (uint8_t shape : {kShapeClip, kShapeTanh, kShapeSine, kShapeNone}) {
      const Param dry = steady(response % 2 ? 0.25f : 0.0f);  // with and without the dry signal
      FilterState whole{.channels = {}, .response = response, .shape = shape, .modulated = true};
      std::vector<int16_t> all = input;
      ProcessFilterBlock(whole, {drive, frequency, gain, bandwidth, dry}, all.data(), 735);
      FilterState bySample{.channels = {}, .response = response, .shape = shape, .modulated = false};
      std::vector<int16_t> each = input;
      for (int i = 0; i < 735; ++i) {
        const Param f = steady(fq[i]), g = steady(gd[i]), b = steady(bw[i]);
        ProcessFilterBlock(bySample, {drive, f, g, b, dry}, &each[2 * i], 1);
      }
      ASSERT_EQ(all, each) << "response " << int(response) << ", shape " << int(shape);
      ASSERT_EQ(std::memcmp(whole.channels, bySample.channels, sizeof whole.channels), 0)
          << "response " << int(response) << ", shape " << int(shape);
    }
  }
}

TEST(Filter, UnstableNegativeFrequencySelfOscillatesHeldByTanh) {
  // -588 Hz with bandwidth field 208 and drive 127: |a2 / a0| > 1, held at full
  // scale by the tanh curve in the feedback path.
  Effect e(StreamBuilder().Add("Filter", {{"response", 0}, {"frequency", -588}, {"bandwidth", 208}, {"drive", 127},
                                          {"shape", 2}}));
  e.Run(Impulse(1000));
  double energy = 0;
  int jump = 0, last = 0;
  for (int frame = 1; frame < 40; ++frame) {
    for (int16_t v : e.Run(Constant(0), frame)) {
      energy += double(v) * v;
      jump = std::max(jump, std::abs(v - last));
      last = v;
    }
  }
  EXPECT_GT(std::sqrt(energy / (39 * 735)), 5000);  // still ringing with no input
  EXPECT_LT(jump, 30000);  // within full scale: no value wrapped around 16 bits
}

// A DelayLine on track 0 with the pattern it needs (tempo 160, speed 4).
struct Delay {
  MusicEngine m;
  int64_t delay;
  explicit Delay(FieldList fields) {
    StreamBuilder b;
    b.Add("Pattern", {{"rows", 1}, {"repeats", 1000}, {"speed", 4}});
    delay = b.Add("DelayLine", fields).LastOffset();
    m.Load(b);
    m.audio().music.tempo = 160;
    m.audio().music.currentPattern = m.At(0);
  }
  std::pair<std::vector<int16_t>, std::vector<int16_t>> Run(const std::vector<int16_t>& mono, int frame) {
    FillBlock(m.Block(0), mono);
    m.RunCommand(delay, 0, frame);
    std::vector<int16_t> left = testing::LeftOf(m.Block(0), 735), right(735);
    for (int i = 0; i < 735; ++i) right[i] = m.Block(0)[2 * i + 1];
    return {left, right};
  }
};

TEST(DelayLine, FeedbackEchoTrain) {
  Delay d({{"delay", 8}, {"feedback", 44}});
  const std::vector<int16_t> out = d.Run(Impulse(10000), 0).first;
  std::vector<int16_t> expected(40, 0);
  expected[0] = 10000, expected[8] = 6875, expected[16] = 4726, expected[24] = 3249, expected[32] = 2234;
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 40), expected);
}

TEST(DelayLine, ZeroDelayWithFullFeedbackDoublesAndClips) {
  Delay d({{"delay", 0}, {"feedback", 64}});
  std::vector<int16_t> in = Constant(1000);
  in[5] = 20000;
  const std::vector<int16_t> out = d.Run(in, 0).first;
  EXPECT_EQ(out[0], 2000);
  EXPECT_EQ(out[5], 32767);
}

TEST(DelayLine, RowsAndSpreadSetTheEchoPositions) {
  // 3 rows of 4,134.375 samples: the echo of sample 0 lands at 12,403 (frame 16, index 643).
  Delay rows({{"delayRows", 3}, {"feedback", 32}});
  rows.Run(Impulse(10000), 0);
  for (int frame = 1; frame < 16; ++frame) EXPECT_EQ(rows.Run(Constant(0), frame).first, Constant(0)) << frame;
  const std::vector<int16_t> echo = rows.Run(Constant(0), 16).first;
  EXPECT_EQ(echo[643], 5000);
  EXPECT_EQ(echo[642] + echo[644], 0);
  // Spread 200 with delay 1,000: left 1,200, right 800 (frame 1 from sample 735).
  Delay spread({{"delay", 1000}, {"spread", 200}, {"feedback", 64}});
  spread.Run(Impulse(10000), 0);
  const auto [left, right] = spread.Run(Constant(0), 1);
  EXPECT_EQ(left[1200 - 735], 10000);
  EXPECT_EQ(right[800 - 735], 10000);
  EXPECT_EQ(ReadS32(spread.m.At(spread.delay), 352815), 1470);  // write position
  EXPECT_EQ(ReadF64(spread.m.At(spread.delay), 352819), 2.0);   // sweep counter
}

TEST(DelayLine, ReseedsTheSharedNoiseWithTheAudioFrameAndDrawsEverySample) {
  Delay d({{"delay", 8}});
  d.Run(Constant(0), 7);
  NoiseGenerator g;
  g.Seed(7);
  for (int i = 0; i < 735; ++i) g.Next();
  EXPECT_EQ(d.m.audio().noise.state, g.state);
}

TEST(DelayLine, NotePeriodFromAModSourceMakesACombAtThePitch) {
  // Noise into a delay whose time is the note's period (note value 45: 200.45
  // samples): the output repeats every 200 samples.
  StreamBuilder b;
  b.Add("Tempo", {{"tempo", 160}}).Add("Track", {{"volume", 255}});
  b.Add("Pattern", {{"rows", 1}, {"repeats", 100}, {"speed", 4}}).Add("NoteRow", {{"note", 46}});
  b.Add("Oscillator", {{"volume", 40}, {"waveform", 1}});
  b.Add("DelayLine", {{"delay", 0}, {"feedback", 60}});
  b.Add("ModSource", {{"mode", 2}, {"slot", 0}, {"readOp", 1}, {"amount", 0}});
  b.Add("MasterMix");
  MusicEngine m;
  m.Load(b);
  std::vector<double> x;
  for (int frame = 0; frame < 12; ++frame) {
    m.RunAt(frame);
    if (frame >= 4)
      for (int i = 0; i < 735; ++i) x.push_back(m.Block(0)[2 * i]);
  }
  int bestLag = 0;
  double best = -1;
  for (int lag = 120; lag < 300; ++lag) {
    double c = 0;
    for (size_t i = lag; i < x.size(); ++i) c += x[i] * x[i - lag];
    if (c > best) best = c, bestLag = lag;
  }
  EXPECT_EQ(bestLag, 200);
}

// Jitter and sweep against their formulas. Two ramp blocks without feedback
// fill the memory with k + 1 at position k; a silent third block with feedback 1
// then reads memory[1,470 + i - trunc(D)], which gives away each sample's delay.
// A sweep counter of 5,000 blocks makes the sine's argument large, where its
// precision shows.
TEST(DelayLine, JitterAndSweepSetEachSamplesDelay) {
  const struct {
    int delay, jitter, sweepDepth, sweepRate;
  } cases[] = {{800, 100, 400, 5000}, {700, 0, 1000, 15221}, {1000, 300, 0, 3000}, {740, 40, 900, 731}};
  for (const auto& c : cases) {
    Delay d({{"delay", c.delay}, {"feedback", 0}, {"jitter", c.jitter}, {"sweepDepth", c.sweepDepth},
             {"sweepRate", c.sweepRate}});
    for (int frame = 0; frame < 2; ++frame) {
      std::vector<int16_t> ramp(735);
      for (int i = 0; i < 735; ++i) ramp[i] = static_cast<int16_t>(735 * frame + i + 1);
      d.Run(ramp, frame);
    }
    uint8_t* q = d.m.At(d.delay);
    WriteS8(q, 5, 64);
    const double n = 5000;
    WriteF64(q, 352819, n);
    const std::vector<int16_t> out = d.Run(Constant(0), 2).first;
    uint32_t state = 2;  // the C runtime's generator, reseeded with the audio frame
    int differ = 0;
    for (int i = 0; i < 735; ++i) {
      state = state * 214013u + 2531011u;
      const int r = static_cast<int>((state >> 16) & 0x7FFF) % 32767;
      const float Dj = static_cast<float>(c.delay) + static_cast<float>(r) * 3.0518509e-5f * static_cast<float>(c.jitter);
      const float Sr = static_cast<float>(c.sweepRate), Sd = static_cast<float>(c.sweepDepth);
      const double s = std::sin(static_cast<double>(static_cast<float>(n * 735 + i) * Sr) * 1e-4);
      const float D = static_cast<float>(s * 0.25 + 0.5) * Sd + Dj;
      ASSERT_EQ(out[i], 1471 + i - static_cast<int>(D)) << c.delay << " " << c.sweepRate << " sample " << i;
      // A float sine of a float argument would read elsewhere for many samples.
      const float sf = std::sin(static_cast<float>(n * 735 + i) * Sr * 1e-4f);
      const float Df = (sf * 0.25f + 0.5f) * Sd + Dj;
      differ += static_cast<int>(Df) != static_cast<int>(D);
    }
    if (c.sweepDepth >= 400 && c.sweepRate >= 5000) {
      EXPECT_GT(differ, 50) << c.sweepRate;
    }
  }
}

TEST(MultiTap, TapsAverageTheLastBlockAndTheCurrentOne) {
  Effect one(StreamBuilder().Add("MultiTap", {{"taps", 1}, {"spread", 735}}));
  // One tap at 735 * (sin 0 + 1) / 2 = 367.5, truncated: a plain delay of 367.
  std::vector<int16_t> out = one.Run(Impulse(1000, 0), 0);
  EXPECT_EQ(out[367], 1000);
  EXPECT_EQ(out[366] + out[368], 0);
  // Reaching back beyond the block reads the previous run's values exactly.
  one.Run(Impulse(3000, 600), 1);
  out = one.Run(Constant(0), 2);
  EXPECT_EQ(out[600 + 367 - 735], 3000);

  Effect nine(StreamBuilder().Add("MultiTap", {{"taps", 9}, {"spread", 901}, {"gain", 91}}));
  nine.Run(Constant(1000), 0);
  EXPECT_EQ(nine.Run(Constant(1000), 1)[500], TruncToInt((1.0f / 9) * 9000.0f * (91 / 64.0f + 1)));
  EXPECT_EQ(nine.Run(Constant(1000), 2)[500], 2421);
}

TEST(MultiTap, NoTapsIsSilenceAndANegativeSpreadReachesNoFurtherThanNow) {
  Effect none(StreamBuilder().Add("MultiTap", {{"taps", 0}, {"spread", 300}}));
  EXPECT_EQ(none.Run(Constant(1000)), Constant(0));
  // A modulation source replaces the spread with -1,000.
  Effect negative(StreamBuilder()
                      .Add("MultiTap", {{"taps", 3}, {"spread", 300}})
                      .Add("ModSource", {{"mode", 1}, {"source", 0}, {"slot", 1}, {"amount", 0}, {"offset", -1000}}));
  std::vector<int16_t> in(735);
  for (int i = 0; i < 735; ++i) in[i] = static_cast<int16_t>(i * 10);
  EXPECT_EQ(negative.Run(in), in);
}

}  // namespace
}  // namespace fx
