/*
 * Tests the command walk itself: how RunChildren and SkipRowCommands move over command levels, and
 * where each frame starts and stops around FrameStart and FrameEnd. It also checks how blocks are
 * found before the walk, and which timeline values a frame derives from its position. TracedEngine
 * sets handlers to trace, run children or skip rows, so only the walk's own choices decide what
 * the trace holds.
 */
#include <gtest/gtest.h>

#include "program/interpreter.h"
#include "program/trace.h"

namespace fx {
namespace {

using testing::TracedEngine;
using Ops = std::vector<uint8_t>;

TEST(Interpreter, EmptyStreamRunsNothingAndEndsOnTheScreen) {
  TracedEngine t;
  // A stream of one zero byte runs no command, yet the frame still ends with currentTarget on
  // kScreenTarget rather than the 5 set beforehand.
  t.Load(std::vector<uint8_t>{0});
  t.engine->gpu.currentTarget = 5;
  t.RunAt(0);
  EXPECT_TRUE(t.trace.empty());
  EXPECT_EQ(t.engine->gpu.currentTarget, kScreenTarget);
}

TEST(Interpreter, RunChildrenTakesEveryDeeperCommandAndStopsAtEqualLevel) {
  // Tempo (level 1) runs its children: Track (2), Pattern (3), NoteRow (4),
  // Track (2); SongEnd (1) ends the run and the walk goes on from there.
  TracedEngine t;
  t.RunsChildren(kTempo);
  t.Load(StreamBuilder()
             .Add("Tempo").Add("Track").Add("Pattern").Add("NoteRow").Add("Track")
             .Add("SongEnd").Add("Track"));
  t.RunAt(0);
  EXPECT_EQ(t.Opcodes(), (Ops{kTempo, kTrack, kPattern, kNoteRow, kTrack, kSongEnd, kTrack}));
}

TEST(Interpreter, RunChildrenAdvancesFromEachChildNotFromTheCursor) {
  // A child that runs its own children leaves the cursor on its last one; the
  // parent's run still visits those grandchildren again, as the walk defines.
  TracedEngine t;
  t.RunsChildren(kTempo);
  t.RunsChildren(kTrack);
  t.Load(StreamBuilder().Add("Tempo").Add("Track").Add("Pattern").Add("NoteRow").Add("SongEnd"));
  t.RunAt(0);
  EXPECT_EQ(t.Opcodes(), (Ops{kTempo, kTrack, kPattern, kNoteRow, kPattern, kNoteRow, kSongEnd}));
}

TEST(Interpreter, SkipRowCommandsPassesOverRowsEnvelopesAndPoints) {
  TracedEngine t;
  // Pattern passes over the rows, envelopes and points behind it and stops at Oscillator, the
  // first command of another kind.
  t.SkipsRows(kPattern);
  t.Load(StreamBuilder()
             .Add("Pattern").Add("NoteRow").Add("Envelope").Add("EnvelopePoint").Add("NoteRow")
             .Add("Oscillator").Add("NoteRow"));
  t.RunAt(0);
  // The NoteRow after the oscillator is no longer behind a pattern: the walk runs it.
  EXPECT_EQ(t.Opcodes(), (Ops{kPattern, kOscillator, kNoteRow}));
}

TEST(Interpreter, WithoutSkippingThePatternsRowsRunAsOrdinaryCommands) {
  TracedEngine t;
  t.Load(StreamBuilder().Add("Pattern").Add("NoteRow").Add("NoteRow"));
  t.RunAt(0);
  EXPECT_EQ(t.Opcodes(), (Ops{kPattern, kNoteRow, kNoteRow}));
}

TEST(Interpreter, FirstFrameRunsEverythingLaterFramesStartAtFrameStart) {
  TracedEngine t;
  StreamBuilder b;
  b.Add("ProjectStart").Add("Tempo");
  // Frame 0 runs from the first command, Tempo included, and stops at FrameEnd. It records
  // FrameStart's offset as walkStart, so frame 1 runs only SongEnd.
  const int64_t frameStart = b.Add("FrameStart").LastOffset();
  b.Add("SongEnd").Add("FrameEnd").Add("TimeSpan");
  t.Load(b);
  t.RunAt(0);
  EXPECT_EQ(t.Opcodes(), (Ops{kTempo, kSongEnd}));
  EXPECT_EQ(t.engine->interp.walkStart - t.engine->ProjectStart(), frameStart);
  t.trace.clear();
  t.RunAt(1);
  EXPECT_EQ(t.Opcodes(), (Ops{kSongEnd}));  // the command after FrameEnd never runs
}

TEST(Interpreter, StreamWithoutFrameStartRunsFromTheFirstCommandEveryFrame) {
  TracedEngine t;
  // With no FrameStart, walkStart stays at the stream's start, so Tempo runs in each of the three
  // frames.
  t.Load(StreamBuilder().Add("ProjectStart").Add("Tempo").Add("FrameEnd"));
  for (int frame = 0; frame < 3; ++frame) t.RunAt(frame);
  EXPECT_EQ(t.Opcodes(), (Ops{kTempo, kTempo, kTempo}));
}

TEST(Interpreter, DeclarationPassSeesBlocksAfterFrameEnd) {
  TracedEngine t;
  StreamBuilder b;
  // Blocks are numbered in declaration order even past the FrameEnd the walk never crosses. Block
  // 1 is therefore "second", whose SongEnd runs, while "first" is never entered.
  b.Add("ProjectStart").Add("Call", {{"block", 1}}).Add("FrameEnd");
  b.Add("Block", {{"name", "first"}}).Add("Tempo").Add("Return");
  b.Add("Block", {{"name", "second"}}).Add("SongEnd").Add("Return");
  t.Load(b);
  t.RunAt(0);
  EXPECT_EQ(t.engine->interp.blockCount, 2);
  EXPECT_EQ(t.Opcodes(), (Ops{kSongEnd}));
  EXPECT_EQ(t.engine->interp.callStack.depth, 0);
}

TEST(Interpreter, TimelineValuesOfARun) {
  struct Case {
    double base;
    int32_t offset;
    int32_t floorPosition;
    int32_t audioFrame;
  };
  // The cases fit floorPosition as base rounded down, and audioFrame as base plus offset truncated
  // toward zero: -0.25 + 2 = 1.75 gives 1, while -1.5 floors to -2 but gives audioFrame -1.
  const Case cases[] = {{0.0, 0, 0, 0}, {2.75, 2, 2, 4}, {-0.25, 2, -1, 1}, {-1.5, 0, -2, -1}};
  for (const Case& c : cases) {
    TracedEngine t;
    t.Load(std::vector<uint8_t>{0});
    t.engine->timeline.audioFrameOffset = c.offset;
    t.RunAt(c.base);
    EXPECT_EQ(t.engine->timeline.floorPosition, c.floorPosition) << c.base;
    EXPECT_EQ(t.engine->timeline.audioFrame, c.audioFrame) << c.base;
  }
}

}  // namespace
}  // namespace fx
