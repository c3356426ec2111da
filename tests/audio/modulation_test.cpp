/*
 * Tests how modulation slots are written and read. ReadParam and BindParam combine a base with a
 * slot's block, and curves hold their ends and jump at equal times. Note-relative envelopes follow
 * the note lane, with sustain loops and tag filters, and ModSource fills a slot from a track, a
 * row or the note. Most tests build a short song with the StreamBuilder, render one frame with
 * RunAt and read the lanes; others fill slots by hand. Seeded random tests check that search
 * hints, the envelope cursor and the constant-block test agree with a fresh evaluation. The last
 * test checks silence when dividing by a decaying smoothing state.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <xmmintrin.h>

#include "audio/curves.h"
#include "audio/harness.h"
#include "audio/modulation.h"
#include "program/bytes.h"

namespace fx {
namespace {

using testing::MusicEngine;

// Points go in the given order, unsorted if so; the slot must have room for all of them.
void SetCurve(ModSlot& slot, std::vector<std::pair<float, float>> points) {
  slot.pointCount = static_cast<int32_t>(points.size());
  for (size_t p = 0; p < points.size(); ++p) {
    slot.points[p].pointTime = points[p].first;
    slot.points[p].pointValue = points[p].second;
  }
}

TEST(Modulation, ReadParamCombinesTheScaledBaseWithTheScaledBlock) {
  const struct {
    const char* what;
    int32_t slot;
    bool active;
    uint8_t op;
    float block, base, scale, expected;
  } cases[] = {
      {"inactive: base / scale", 0, false, kCombineReplace, 147, 255, 255, 1.0f},
      {"replace: block / scale", 0, true, kCombineReplace, 147, 255, 255, 147.0f * (1.0f / 255.0f)},
      {"add", 7, true, kCombineAdd, 75, 440, 1, 515},
      {"subtract", 7, true, kCombineSubtract, 75, 440, 1, 365},
      {"multiply", 3, true, kCombineMultiply, 2, 440, 2, 220},
      {"divide", 3, true, kCombineDivide, 4, 440, 1, 110},
      {"an operator beyond 4 leaves the base", 3, true, 9, 4, 440, 1, 440},
      {"the note lane", kNoteSlot, true, kCombineReplace, 33, 0, 1, 33},
  };
  // Base and block are both divided by scale before combining. Multiply gives (440 / 2) * (2 / 2)
  // = 220, divide (440 / 1) / (4 / 1) = 110, and an inactive slot gives 255 / 255 = 1.
  for (const auto& c : cases) {
    MusicEngine m;
    ModSlot& slot = m.audio().Slot(c.slot);
    slot.active = c.active;
    slot.readOp = c.op;
    m.audio().Lane(c.slot)[12] = c.block;
    EXPECT_EQ(ReadParam(m.audio(), c.slot, 12, c.base, c.scale), c.expected) << c.what;
    // BindParam returns the whole combined block; its sample 12 must agree with ReadParam's single
    // read.
    EXPECT_EQ(BindParam(m.audio(), c.slot, c.base, c.scale)[12], c.expected) << c.what;
  }
  // Pins the decimal value of the replace case.
  EXPECT_NEAR(147.0f / 255.0f, 0.57647, 1e-5);
}

TEST(Modulation, SlotCurveHoldsItsEndsInterpolatesAndJumpsAtEqualTimes) {
  MusicEngine m;
  ModSlot& slot = m.audio().Slot(4);
  // Two points share time 20. At exactly 20 the curve gives 200; just after, it runs from 300 to 0
  // by 30, so 25 gives 150. Before 10 and after 30 the end values hold.
  SetCurve(slot, {{10, 100}, {20, 200}, {20, 300}, {30, 0}});
  const struct {
    float x, value;
  } cases[] = {{0, 100}, {10, 100}, {15, 150}, {20, 200}, {25, 150}, {30, 0}, {1000, 0}};
  for (const auto& c : cases) EXPECT_EQ(EvaluateCurve(m.audio(), 4, c.x).value, c.value) << "x = " << c.x;
  // Two points at one time where the search lands on them: the later value, not 0 / 0.
  SetCurve(slot, {{0, 10}, {0, 50}, {100, 0}});
  EXPECT_EQ(EvaluateCurve(m.audio(), 4, 0).value, 50);
  EXPECT_EQ(EvaluateCurve(m.audio(), 4, 50).value, 25);
  // Before the first point its value, 10, holds, though 50 wins at time 0 itself.
  EXPECT_EQ(EvaluateCurve(m.audio(), 4, -5).value, 10);
}

// A note-relative envelope on the oscillator's volume slot, on a 16-row pattern
// from sample 0 whose rows hold the given note bytes.
struct EnvelopeSong {
  StreamBuilder b;
  // Offset of the Envelope command, for reading its stored state back.
  int64_t envelope = 0;
};
EnvelopeSong EnvelopeOn(std::vector<int> notes, std::vector<std::pair<int, int>> points, FieldList envelope) {
  EnvelopeSong s;
  s.b.Add("Tempo", {{"tempo", 160}}).Add("Track", {{"volume", 255}});
  // Tempo 160 at speed 4 gives rows of 4,134.375 samples, so 16 rows span 66,150.
  s.b.Add("Pattern", {{"rows", static_cast<int>(notes.size())}, {"repeats", 8}, {"speed", 4}});
  // Note 62 rows get tag 0, every other row tag 1.
  for (int n : notes) s.b.Add("NoteRow", {{"note", n}, {"tag", n == 62 ? 0 : 1}});
  s.b.Add("Oscillator", {{"volume", 255}});
  // The points follow the Envelope command in the stream.
  s.envelope = s.b.Add("Envelope", envelope).LastOffset();
  for (auto [time, value] : points) s.b.Add("EnvelopePoint", {{"time", time}, {"value", value}});
  s.b.Add("MasterMix");
  return s;
}

TEST(Modulation, EnvelopeValue201At121SamplesAndItsSmoothedBlock) {
  // The value field gives the start point (0, 255). At 121, halfway to (242, 147), the curve is
  // (255 + 147) / 2 = 201, and past 744 it holds 69.
  EnvelopeSong s = EnvelopeOn({61, 0, 0, 0}, {{242, 147}, {744, 69}},
                              {{"value", 255}, {"slot", 0}, {"noteRelative", 1}});
  MusicEngine m;
  m.Load(s.b);
  m.RunAt(0);
  AudioState& a = m.audio();
  EXPECT_EQ(EvaluateCurve(a, 0, 121).value, 201.0f);
  EXPECT_EQ(EvaluateCurve(a, 0, 0).value, 255.0f);
  EXPECT_EQ(EvaluateCurve(a, 0, 5000).value, 69.0f);
  // The block follows the curve through the one-pole smoothing, from state 0.
  float state = 0.0f;
  for (int j = 0; j < 735; ++j) {
    // Each sample moves the state 1% toward the curve.
    state = Lerp(state, EvaluateCurve(a, 0, static_cast<float>(j)).value, 0.01f);
    ASSERT_EQ(a.Lane(0)[j], state) << j;
  }
  // Byte 19 of the Envelope command holds the smoothing state.
  EXPECT_EQ(ReadF32(m.At(s.envelope), 19), state);  // the state carries into the next block
}

TEST(Modulation, NoteRelativeCurveRunsFromThePreviousRepeatsLastNote) {
  // Notes on rows 4 and 12 (samples 16,537.5 and 49,612.5) of a 66,150-sample
  // pattern; the curve is its own time.
  std::vector<int> rows(16, 0);
  rows[4] = 61;
  rows[12] = 63;
  // Value 0 gives a start point (0, 0), so with (100,000, 10,000) the curve is 0.1 per sample
  // since the note.
  EnvelopeSong s = EnvelopeOn(rows, {{100000, 10000}}, {{"value", 0}, {"slot", 1}, {"noteRelative", 1}});
  MusicEngine m;
  m.Load(s.b);
  // 23 * 735 = 16,905 is the first block start past 16,537.5; 22 * 735 = 16,170 is before it.
  m.RunAt(23);  // the first block at or after the first note
  const struct {
    float x, sinceNote;
  } cases[] = {{100, 100 + 16537.5f}, {20000, 20000 - 16537.5f}, {66150 + 100, 100 + 16537.5f}, {50000, 387.5f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(EvaluateCurve(m.audio(), 1, c.x).value, c.sinceNote * 0.1f) << "x = " << c.x;
}

TEST(Modulation, SustainLoopCyclesWhileHeldAndRunsOnFromWhereTheReleaseLeftIt) {
  // Points (0, 0), (100, 100), (200, 0), (300, 50); loop between points 1 and 2.
  const std::vector<std::pair<int, int>> points = {{100, 100}, {200, 0}, {300, 50}};
  FieldList loop = {{"value", 0}, {"slot", 2}, {"noteRelative", 1}, {"loopOn", 1}, {"loopStart", 1}, {"loopEnd", 2}};
  std::vector<int> held(16, 0), released(16, 0);
  held[0] = released[0] = 61;
  // Row 1's note 255 releases the note at 4,134.375.
  released[1] = 255;  // at 4,134.375
  const struct {
    const char* what;
    std::vector<int>* rows;
    float x, value;
  } cases[] = {
      {"held, before the loop end", &held, 150, 50},
      {"held, cycling", &held, 250, 50},
      {"held, cycling", &held, 370, 30},
      // At the release the loop was at 100 + (3,934.375 mod 100) = 134.375.
      {"released, 10 samples on", &released, 4134.375f + 10, 55.625f},
      {"released, past the last point", &released, 6000, 50},
  };
  // Held at 370: 170 past the loop end wraps to 100 + 70 = 170, between (100, 100) and (200, 0),
  // giving 30. Released, 10 samples on from 134.375 is 144.375, giving 55.625. At 6,000 the
  // released time is past 300, so 50 holds.
  for (const auto& c : cases) {
    EnvelopeSong s = EnvelopeOn(*c.rows, points, loop);
    MusicEngine m;
    m.Load(s.b);
    m.RunAt(0);
    EXPECT_FLOAT_EQ(EvaluateCurve(m.audio(), 2, c.x).value, c.value) << c.what << " x = " << c.x;
  }
}

TEST(Modulation, TagFilterLeavesSamplesOfOtherRowsAlone) {
  // Row 0 has tag 1, row 1 (note 62) tag 0; the lane's tag changes after 4,134.375.
  EnvelopeSong s = EnvelopeOn({61, 62, 0, 0}, {}, {{"value", 300}, {"slot", 3}, {"tagFilter", 1}});
  MusicEngine m;
  m.Load(s.b);
  // Prefilled with -7 so samples the envelope skips show.
  for (int j = 0; j < 735; ++j) m.audio().Lane(3)[j] = -7.0f;
  m.RunAt(5);  // samples 3,675 .. 4,409
  // Sample 459 is 3,675 + 459 = 4,134, still in row 0, whose tag 1 matches; 460 is past 4,134.375
  // and belongs to row 1.
  EXPECT_NE(m.audio().Lane(3)[459], -7.0f);
  EXPECT_EQ(m.audio().Lane(3)[460], -7.0f);
  EXPECT_EQ(m.audio().Lane(3)[734], -7.0f);
}

TEST(Modulation, ModSourceModesFillTheirSlot) {
  const struct {
    const char* what;
    int mode, source, amount, offset;
    float expected;
  } cases[] = {
      {"mode 0: a track's left samples", 0, 2, 16384, 5, 1000.0f * (16384 * 3.0518509e-5f) + 5},
      {"mode 1: a row parameter", 1, 2, 255, -3, 97},
      {"mode 1: the row tag", 1, 4, 510, 0, 2},
      {"mode 2: the note's period", 2, 0, 300, 0, 2696.984f / 16.0f * (1.0f + 300.0f / 255.0f)},
      {"mode 3 as mode 2", 3, 0, 300, 10, 10 + 2696.984f / 16.0f * (1.0f + 300.0f / 255.0f)},
      {"mode 7 writes nothing", 7, 0, 300, 10, -1},
  };
  for (const auto& c : cases) {
    MusicEngine m;
    m.Load(StreamBuilder().Add("ModSource", {{"mode", c.mode}, {"source", c.source}, {"slot", 5},
                                             {"readOp", 1}, {"amount", c.amount}, {"offset", c.offset}}));
    // Only sample 9 of each source is set. Slot 5 starts at -1 there, so a mode that writes
    // nothing leaves it.
    m.Block(2)[2 * 9] = 1000;
    m.Block(2)[2 * 9 + 1] = -1000;
    m.audio().Lane(kRowParamLane + 2)[9] = 100;
    m.audio().Lane(kRowTagLane)[9] = 1;
    m.audio().Lane(kNoteLane)[9] = 48;
    m.audio().Lane(5)[9] = -1;
    m.RunCommand(0);
    EXPECT_EQ(m.audio().Lane(5)[9], c.expected) << c.what;
    // Each case, mode 7 included, marks slot 5 active with the stream's readOp.
    EXPECT_EQ(m.audio().Slot(5).active, 1) << c.what;
    EXPECT_EQ(m.audio().Slot(5).readOp, 1) << c.what;
  }
  // Pins the decimal value of the mode 2 case.
  EXPECT_NEAR(2696.984f / 16.0f * (1.0f + 300.0f / 255.0f), 366.869, 1e-3);
}

TEST(Modulation, DevicesClearTheFlagsSoOnlyTheirOwnChildrenCount) {
  // An envelope on slot 0 of the first oscillator must not reach the second.
  StreamBuilder b;
  b.Add("Tempo", {{"tempo", 160}}).Add("Track");
  b.Add("Pattern", {{"rows", 1}, {"repeats", 4}, {"speed", 4}}).Add("NoteRow", {{"note", 61}});
  b.Add("Oscillator", {{"volume", 255}}).Add("Envelope", {{"value", 0}, {"slot", 0}});
  b.Add("Oscillator", {{"volume", 255}, {"outputOp", 1}});
  MusicEngine m;
  m.Load(b);
  m.RunAt(0);
  // After the run slot 0 is inactive, yet it keeps the first oscillator's one point until
  // ResetSlots clears it.
  EXPECT_EQ(m.audio().Slot(0).active, 0);
  EXPECT_EQ(m.audio().Slot(0).pointCount, 1);
  ResetSlots(m.audio());
  EXPECT_EQ(m.audio().Slot(0).pointCount, 0);
}

// The search hints and the envelope's cursor only skip work: from any start and
// for any points, sorted or not, they give what a fresh search gives.
TEST(Modulation, SearchHintsGiveTheSameSegmentsAsAFullSearch) {
  // Fixed seeds make any failure repeatable.
  std::mt19937 random(7);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  auto slot = std::make_unique<ModSlot>();
  for (int trial = 0; trial < 300; ++trial) {
    const int count = 1 + static_cast<int>(random() % 40);
    float t = uniform(-50, 50);
    for (int p = 0; p < count; ++p) {
      // One trial in three draws times anywhere; the rest rise, with a quarter of the steps
      // repeating the previous time.
      if (trial % 3 == 0) t = uniform(-100, 1000);    // unsorted
      else if (random() % 4 != 0) t += uniform(0, 60);  // rising, some equal
      slot->points[p].pointTime = t;
    }
    slot->pointCount = count;
    SearchHint hint;
    float d = uniform(-200, 0);
    for (int step = 0; step < 200; ++step) {
      // x mostly climbs by up to 30, drops by up to 500 one step in ten and is NaN one step in
      // fifty.
      d += random() % 10 == 0 ? uniform(-500, 0) : uniform(0, 30);
      const float x = random() % 50 == 0 ? NAN : d;
      // The hint carries across steps, so each search starts from where the last one left it.
      ASSERT_EQ(SegmentSearch(*slot, x, &hint), SegmentSearch(*slot, x)) << trial << " " << step;
    }
  }
}

TEST(Modulation, EnvelopeCursorGivesTheSameCurveAsAFreshEvaluation) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 60; ++trial) {
    MusicEngine m;
    AudioState& a = m.audio();
    ModSlot& lane = a.Slot(kNoteSlot);
    lane.pointCount = 2 + static_cast<int>(random() % 30);
    float t = 0;
    for (int p = 0; p < lane.pointCount; ++p) {
      lane.points[p].pointTime = t;
      lane.points[p].retrigger = random() % 3 == 0;
      lane.points[p].release = random() % 5 == 0;
      t += static_cast<float>(random() % 2000);
    }
    // The pattern runs 500 samples past the last note point.
    a.music.patternLength = t + 500;
    ModSlot& slot = a.Slot(6);
    SetCurve(slot, {{0, 5}, {300, 90}, {900, 20}, {1500, 70}, {4000, 0}});
    slot.noteRelative = 1;
    slot.loopEnabled = trial % 2;
    slot.loopStartPoint = 1;
    slot.loopEndPoint = 3;
    // Made once and kept over all 2,000 steps: 7-sample advances, with a -3,000 jump one step in a
    // hundred.
    SlotCursor cursor = MakeSlotCursor(a, 6);
    float x = static_cast<float>(random() % 1000);
    for (int step = 0; step < 2000; ++step) {
      x += random() % 100 == 0 ? -3000.0f : 7.0f;
      const float fresh = EvaluateCurve(a, 6, x).value;
      const float kept = EvaluateSlotCurve(a, 6, x, cursor);
      // NaN never equals itself, so NaN on both sides counts as agreement.
      ASSERT_TRUE(fresh == kept || (std::isnan(fresh) && std::isnan(kept))) << trial << " " << step;
    }
  }
}

TEST(Modulation, ABlockCalledConstantHasThatValueAtEverySample) {
  std::mt19937 random(12);
  int constant = 0;
  for (int trial = 0; trial < 400; ++trial) {
    MusicEngine m;
    AudioState& a = m.audio();
    ModSlot& lane = a.Slot(kNoteSlot);
    lane.pointCount = 1 + static_cast<int>(random() % 6);
    float t = 0;
    for (int p = 0; p < lane.pointCount; ++p) {
      lane.points[p].pointTime = t;
      lane.points[p].retrigger = random() % 2 == 0;
      t += static_cast<float>(random() % 6000);
    }
    a.music.patternLength = t + static_cast<float>(random() % 3000);
    ModSlot& slot = a.Slot(6);
    // Points out of order now and then.
    SetCurve(slot, {{0, 5}, {static_cast<float>(random() % 3000), 90}, {static_cast<float>(random() % 3000), 20}});
    slot.noteRelative = trial % 3 != 0;
    slot.loopEnabled = trial % 5 == 0;
    slot.loopEndPoint = 2;
    const float x0 = static_cast<float>(random() % 20000);
    float value = 0;
    // Blocks the test doesn't call constant are skipped; only the ones it calls constant are
    // checked.
    if (!SlotCurveConstantOverBlock(a, 6, x0, value)) continue;
    ++constant;
    for (int j = 0; j < kBlockFrames; ++j)
      ASSERT_EQ(std::bit_cast<uint32_t>(EvaluateCurve(a, 6, x0 + static_cast<float>(j)).value),
                std::bit_cast<uint32_t>(value))
          << trial << " " << j;
  }
  // Requires the constant case in more than 40 of 400 trials, so the check isn't passing on an
  // empty set.
  EXPECT_GT(constant, 40);
}


// A smoothing state that decays toward 0 ends in denormal floats (0.99 times a
// value of a few ulps of the smallest denormal rounds back to it). Dividing by
// it keeps 0 / state = 0 and silence; with denormals flushed to zero the state
// becomes 0, the quotient 0 / 0 not a number, and the output saturates. Run
// also with the caller's arithmetic flushing denormals: the engine's must not.
TEST(Modulation, DivisionByADecayingSmoothingStateStaysSilent) {
  const auto song = [](auto device) {
    StreamBuilder b;
    b.Add("Tempo", {{"tempo", 160}}).Add("Track", {{"volume", 255}});
    // One row of note 46 repeated 1,000 times keeps the note sounding through all 16 frames.
    b.Add("Pattern", {{"rows", 1}, {"repeats", 1000}, {"speed", 4}}).Add("NoteRow", {{"note", 46}});
    device(b);
    b.Add("MasterMix");
    return b;
  };
  const struct {
    const char* what;
    StreamBuilder stream;
  } cases[] = {
      {"one envelope writes 0, another divides the slot by its state; the oscillator's volume reads it",
       song([](StreamBuilder& b) {
         b.Add("Oscillator", {{"volume", 255}, {"waveform", 0}});
         b.Add("Envelope", {{"value", 0}, {"slot", 0}});
         b.Add("Envelope", {{"value", 0}, {"slot", 0}, {"writeOp", 4}, {"smoothing", 255.0}});
       })},
      {"a peak filter's gain is 0 divided by the decaying state",
       song([](StreamBuilder& b) {
         b.Add("Filter", {{"response", 4}, {"frequency", 1000}, {"gain", 0}, {"shape", 0}});
         b.Add("Envelope", {{"value", 0}, {"slot", 2}, {"readOp", 4}, {"smoothing", 1.0}});
       })},
  };
  for (const auto& c : cases) {
    for (const bool callerFlushes : {false, true}) {
      // The control register is saved here and restored after the runs, so the flush mode doesn't
      // leak into other tests or the expectation below.
      const unsigned saved = _mm_getcsr();
      if (callerFlushes) _mm_setcsr(saved | 0x8040);  // flush to zero, denormals are zero
      MusicEngine m;
      m.Load(c.stream);
      int loudFrom = -1;
      // Stops at the first frame with any nonzero sample in track 0's block or the stored PCM; -1
      // means all 16 frames stayed silent.
      for (int frame = 0; frame < 16 && loudFrom < 0; ++frame) {
        m.RunAt(frame);
        for (int i = 0; i < 2 * 735 && loudFrom < 0; ++i)
          if (m.Block(0)[i] != 0 || m.Pcm(frame)[i] != 0) loudFrom = frame;
      }
      _mm_setcsr(saved);
      EXPECT_EQ(loudFrom, -1) << c.what << (callerFlushes ? " (the caller flushes denormals)" : "") << ": block "
                              << loudFrom << " sounds";
    }
  }
}

}  // namespace
}  // namespace fx
