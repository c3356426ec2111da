#include <gtest/gtest.h>

#include "audio/curves.h"
#include "audio/harness.h"
#include "audio/sequencer.h"

namespace fx {
namespace {

using testing::MusicEngine;

// A track of one pattern whose rows hold the given note bytes.
struct OneTrack {
  int64_t pattern = 0;
  StreamBuilder b;
};

OneTrack PatternOf(std::vector<int> notes, int start = 0, int repeats = 1, int gap = 0, int speed = 4,
                   int tempo = 160) {
  OneTrack t;
  t.b.Add("Tempo", {{"tempo", tempo}}).Add("Track", {{"volume", 255}});
  t.pattern = t.b.Add("Pattern", {{"start", start},
                                  {"rows", static_cast<int>(notes.size())},
                                  {"repeats", repeats},
                                  {"speed", speed}})
                  .LastOffset();
  for (int n : notes) t.b.Add("NoteRow", {{"note", n}, {"gap", gap}});
  t.b.Add("MasterMix");
  return t;
}

TEST(Sequencer, PatternIsCurrentExactlyWhileItsWindowHoldsTheBlockStart) {
  // 16 rows at rate 640 last 66,150 samples; 32 repeats end at 5,292,000.
  std::vector<int> rows(16, 0);
  rows[0] = 61;
  OneTrack t = PatternOf(rows, 3175200, 32);
  MusicEngine m;
  m.Load(t.b);
  const struct {
    int32_t frame;
    bool current;
  } cases[] = {{4319, false}, {4320, true}, {5000, true}, {7200, true}, {7201, false}, {0, false}};
  for (const auto& c : cases) {
    m.RunAt(c.frame);
    EXPECT_EQ(m.audio().music.currentPattern == m.At(t.pattern), c.current) << "frame " << c.frame;
    if (c.current) {
      EXPECT_EQ(m.audio().music.patternLength, 66150.0);
      EXPECT_EQ(m.audio().music.patternRate, 640.0f);
      EXPECT_EQ(m.audio().trackTable[0].patternEnd, 5292000.0);
      EXPECT_EQ(m.audio().trackTable[0].started, 1);
    }
  }
}

TEST(Sequencer, NoteLanePointsFollowNotesGapsAndEmptyRows) {
  const float cut = 10.0f / 255.0f * 4134.375f;  // 162.13...
  struct Point {
    float time, value;
  };
  const struct {
    const char* what;
    std::vector<int> notes;
    int gap;
    std::vector<Point> points;
  } cases[] = {
      {"two notes, each held over an empty row", {60, 0, 62, 0}, 0,
       {{0, 59}, {8267.75f, 59}, {8268.75f, 61}, {16536.5f, 61}}},
      {"gap 10, note held over an empty row", {60, 0, 62, 0}, 10,
       {{0, 59}, {8268.75f - 1 - 2 * cut, 59}, {8268.75f, 61}, {16537.5f - 1 - 2 * cut, 61}}},
      {"gap 10, next note at once", {60, 62}, 10, {{0, 59}, {4134.375f - 1 - cut, 59}, {4134.375f, 61},
                                                   {8268.75f - 1 - cut, 61}}},
      {"empty first row wraps the last note", {0, 60, 0, 62}, 0,
       {{0, 61}, {4134.375f, 61}, {4134.375f, 59}, {12402.125f, 59}, {12403.125f, 61}, {16536.5f, 61}}},
      {"release holds the value until the next note", {60, 255, 62, 0}, 0,
       {{0, 59}, {4133.375f, 59}, {4134.375f, 59}, {4134.375f, 59}, {8268.75f, 61}, {16536.5f, 61}}},
  };
  for (const auto& c : cases) {
    OneTrack t = PatternOf(c.notes, 0, 2, c.gap);
    MusicEngine m;
    m.Load(t.b);
    m.RunAt(6);  // at or after the first note
    const ModSlot& lane = m.audio().Slot(kNoteSlot);
    ASSERT_EQ(lane.pointCount, static_cast<int32_t>(c.points.size())) << c.what;
    for (size_t p = 0; p < c.points.size(); ++p) {
      EXPECT_FLOAT_EQ(lane.points[p].pointTime, c.points[p].time) << c.what << " point " << p;
      EXPECT_EQ(lane.points[p].pointValue, c.points[p].value) << c.what << " point " << p;
    }
    EXPECT_EQ(lane.active, 1);
  }
}

TEST(Sequencer, ReleaseRowMarksItsPointAndRetriggerFollowsLegato) {
  StreamBuilder b;
  b.Add("Tempo", {{"tempo", 160}}).Add("Track");
  b.Add("Pattern", {{"rows", 3}, {"repeats", 1}, {"speed", 4}});
  b.Add("NoteRow", {{"note", 60}, {"tag", 1}, {"params", {10, 20, 30, 40}}});
  b.Add("NoteRow", {{"note", 255}});
  b.Add("NoteRow", {{"note", 62}, {"legato", 1}});
  MusicEngine m;
  m.Load(b);
  m.RunAt(0);
  const CurvePoint* p = m.audio().Slot(kNoteSlot).points;
  EXPECT_EQ(p[0].retrigger, 1);
  EXPECT_EQ(p[2].release, 1);
  EXPECT_EQ(p[3].release, 0);
  EXPECT_EQ(p[2].rowTag, 1);        // the release carries the note's row data
  EXPECT_EQ(p[3].rowParams[3], 40.0f);
  EXPECT_EQ(p[4].retrigger, 0);     // legato
  // The lanes carry the row data of the segment each sample lies in.
  EXPECT_EQ(m.audio().Lane(kRowParamLane + 1)[0], 20.0f);
  EXPECT_EQ(m.audio().Lane(kRowTagLane)[0], 1.0f);
}

TEST(Sequencer, NoteLaneGlidesBetweenNotesAndLoopsEveryPatternLength) {
  OneTrack t = PatternOf({60, 0, 62, 0});
  MusicEngine m;
  m.Load(t.b);
  m.RunAt(0);
  const ModSlot& lane = m.audio().Slot(kNoteSlot);
  const double length = m.audio().music.patternLength;
  ASSERT_EQ(length, 16537.5);
  const struct {
    float x, value;
  } cases[] = {{0, 59},     {8267.75f, 59}, {8268.25f, 60},  {8268.75f, 61}, {16536.5f, 61},
               {16537, 60}, {16537.5f, 59}, {16537.5f + 100, 59}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(EvaluateNoteLane(lane, length, c.x).value, c.value) << "x = " << c.x;
  }
  // The block of frame 0 holds the lane at times 0 .. 734.
  EXPECT_EQ(m.audio().Lane(kNoteLane)[734], 59.0f);
}

TEST(Sequencer, NoteLaneWithoutPointsIsZero) {
  // A pattern followed by no rows (the validator rejects it) still plays: its
  // row count reads a byte of the command after it as a note.
  StreamBuilder b;
  b.Add("Tempo", {{"tempo", 160}}).Add("Track");
  b.Add("Pattern", {{"rows", 1}, {"repeats", 1}, {"speed", 4}});
  b.Add("MultiTap", {{"taps", 50}, {"bypass", 1}});
  MusicEngine m;
  m.Load(b);
  m.audio().Lane(kNoteLane)[5] = 7.0f;
  m.RunAt(0);
  ASSERT_NE(m.audio().music.currentPattern, nullptr);
  EXPECT_EQ(m.audio().Slot(kNoteSlot).pointCount, 0);
  EXPECT_EQ(m.audio().Lane(kNoteLane)[5], 0.0f);
  ModSlot empty{};
  EXPECT_EQ(EvaluateNoteLane(empty, 100.0, 42.0f).value, 0.0f);
}

TEST(Sequencer, PlaybackStartedInsideANoteWaitsForTheNextNoteRow) {
  // Notes on rows 0 and 8 of a 16-row pattern from sample 0, rows of 4,134.375
  // samples. Started at frame 10 (sample 7,350, inside row 1), the pattern stays
  // silent until row 8 at sample 33,075 = 735 * 45.
  std::vector<int> rows(16, 0);
  rows[0] = 50;
  rows[8] = 52;
  OneTrack t = PatternOf(rows);
  MusicEngine m;
  m.Load(t.b);
  m.audio().playbackStartFrame = 10;
  for (const auto& [frame, current] : std::vector<std::pair<int, bool>>{{10, false}, {44, false}, {45, true}}) {
    m.RunAt(frame);
    EXPECT_EQ(m.audio().music.currentPattern != nullptr, current) << "frame " << frame;
  }
  EXPECT_EQ(FindFirstNoteRow(*m.engine, m.At(t.pattern)), 8);
  // Started at frame 0 the first note is row 0; a pattern without notes has none.
  m.audio().playbackStartFrame = 0;
  EXPECT_EQ(FindFirstNoteRow(*m.engine, m.At(t.pattern)), 0);
  OneTrack silent = PatternOf(std::vector<int>(16, 0));
  MusicEngine s;
  s.Load(silent.b);
  EXPECT_EQ(FindFirstNoteRow(*s.engine, s.At(silent.pattern)), kNoNoteRow);
  s.RunAt(0);
  EXPECT_EQ(s.audio().music.currentPattern, nullptr);
}

TEST(Sequencer, MuteAndSoloSetTheEffectiveVolumeFromTheRunAfter) {
  const struct {
    const char* what;
    int mute[3], solo[3];
    int secondRun[3], thirdRun[3];
  } cases[] = {
      {"plain", {0, 0, 0}, {0, 0, 0}, {200, 200, 200}, {200, 200, 200}},
      {"mute", {0, 1, 0}, {0, 0, 0}, {200, 0, 200}, {200, 0, 200}},
      // A track sees the solo flags stored so far: track 2 already in the run
      // that stores track 1's solo, track 0 only in the next.
      {"solo", {0, 0, 0}, {0, 1, 0}, {200, 200, 0}, {0, 200, 0}},
      // Until its own solo flag is stored, the track's mute counts.
      {"solo beats mute from the run after", {0, 1, 0}, {0, 1, 0}, {200, 0, 0}, {0, 200, 0}},
  };
  for (const auto& c : cases) {
    StreamBuilder b;
    b.Add("Tempo", {{"tempo", 160}});
    for (int k = 0; k < 3; ++k)
      b.Add("Track", {{"volume", 200}, {"pan", k - 1}, {"mute", c.mute[k]}, {"solo", c.solo[k]}});
    b.Add("MasterMix");
    MusicEngine m;
    m.Load(b);
    m.RunAt(0);  // the first run knows no track count: nothing is stored
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.audio().trackTable[k].volume, 0) << c.what;
    EXPECT_EQ(m.audio().music.trackCount, 3);
    m.RunAt(1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.audio().trackTable[k].volume, c.secondRun[k]) << c.what << " " << k;
    m.RunAt(2);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.audio().trackTable[k].volume, c.thirdRun[k]) << c.what << " " << k;
    EXPECT_EQ(m.audio().trackTable[2].pan, 1);
  }
}

TEST(Sequencer, PatternsThatCannotPlayArePassedOver) {
  const struct {
    const char* what;
    int tempo, speed;
  } cases[] = {{"tempo 0", 0, 4}, {"speed 0", 160, 0}};
  for (const auto& c : cases) {
    OneTrack t = PatternOf({61, 0}, 0, 1, 0, c.speed, c.tempo);
    MusicEngine m;
    m.Load(t.b);
    m.RunAt(0);
    EXPECT_EQ(m.audio().music.currentPattern, nullptr) << c.what;
    EXPECT_EQ(m.audio().trackTable[0].started, 0) << c.what;
  }
  // A pattern before any track is skipped with its rows: the cursor ends on its last row.
  StreamBuilder b;
  b.Add("Tempo", {{"tempo", 160}});
  const int64_t p = b.Add("Pattern", {{"rows", 2}, {"repeats", 1}, {"speed", 4}}).LastOffset();
  b.Add("NoteRow", {{"note", 61}}).Add("NoteRow");
  MusicEngine m;
  m.Load(b);
  m.RunAt(0);
  m.audio().music.currentTrack = -1;
  m.engine->interp.cursor = m.At(p);
  PatternCommand(*m.engine);
  EXPECT_EQ(m.engine->interp.cursor - m.At(p), 21 + 17);
  EXPECT_EQ(m.audio().music.currentPattern, nullptr);
}

TEST(Sequencer, TheLaterOfTwoPlayingPatternsIsCurrent) {
  StreamBuilder b;
  b.Add("Tempo", {{"tempo", 160}}).Add("Track");
  b.Add("Pattern", {{"rows", 1}, {"repeats", 4}, {"speed", 4}}).Add("NoteRow", {{"note", 40}});
  const int64_t later = b.Add("Pattern", {{"rows", 1}, {"repeats", 2}, {"speed", 4}}).LastOffset();
  b.Add("NoteRow", {{"note", 50}});
  b.Add("Track");  // a track without patterns keeps what the previous one left
  MusicEngine m;
  m.Load(b);
  m.RunAt(0);
  EXPECT_EQ(m.audio().music.currentPattern, m.At(later));
  EXPECT_EQ(m.audio().Lane(kNoteLane)[0], 49.0f);
  EXPECT_EQ(m.audio().trackTable[0].patternEnd, 2 * 4134.375);
}

}  // namespace
}  // namespace fx
