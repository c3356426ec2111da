/*
 * Checks how the interpreter runs Call, Block and Return, FrameStart and the call stack. Each test
 * loads a StreamBuilder stream into a TracedEngine and compares the opcodes, call depths and
 * depth-camera flags recorded as commands ran. A Call first runs its own child commands. Then,
 * when its time window allows, it runs the numbered block, one call level deeper, until Return or
 * the next Block header. Other tests pin down what FrameStart saves and restores across frames,
 * and how runaway recursion ends.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "program/interpreter.h"
#include "program/trace.h"

namespace fx {
namespace {

using testing::TracedEngine;
using Ops = std::vector<uint8_t>;

// ProjectStart, FrameStart, the given call, SongEnd, FrameEnd, then block 0
// holding one Tempo.
StreamBuilder OneCall(FieldList call) {
  // The PassOptions right after the Call is its child: it runs before the block's Tempo. Its
  // cullOverride never reaches the engine, because the traced handler replaces the real one.
  StreamBuilder b;
  b.Add("ProjectStart").Add("FrameStart").Add("Call", call).Add("PassOptions", {{"cullOverride", 3}});
  b.Add("SongEnd").Add("FrameEnd");
  b.Add("Block", {{"name", "body"}}).Add("Tempo").Add("Return");
  return b;
}

TEST(Call, RunsTheBlockAndResumesAfterItsChildren) {
  TracedEngine t;
  t.Load(OneCall({{"block", 0}}));
  t.RunAt(0);
  EXPECT_EQ(t.Opcodes(), (Ops{kPassOptions, kTempo, kSongEnd}));
  // Tempo runs inside the call at depth 1, and after Return the stack is back to 0.
  EXPECT_EQ(t.trace[1].depth, 1);
  EXPECT_EQ(t.engine->interp.callStack.depth, 0);
}

TEST(Call, TimeWindowIncludesBothEnds) {
  struct Case {
    double position;
    int16_t start, length;
    bool runs;
  };
  // With start 10 and length 5, the block runs for positions 10.0 through 15.0, both ends
  // included. Length 0 at start -21 runs only at exactly -21.0, and a negative length never runs.
  const Case cases[] = {
      {9.99, 10, 5, false}, {10.0, 10, 5, true},  {12.5, 10, 5, true},   {15.0, 10, 5, true},
      {15.01, 10, 5, false}, {-21.0, -21, 0, true}, {-20.5, -21, 0, false}, {10.0, 10, -1, false},
      {9.0, 10, -1, false},
  };
  for (const Case& c : cases) {
    TracedEngine t;
    t.Load(OneCall({{"block", 0}, {"windowOn", 1}, {"windowStart", c.start}, {"windowLength", c.length},
                    {"depthCamera", 1}}));
    t.RunAt(c.position);
    const Ops expected = c.runs ? Ops{kPassOptions, kTempo, kSongEnd} : Ops{kPassOptions, kSongEnd};
    EXPECT_EQ(t.Opcodes(), expected) << "position " << c.position << " window " << c.start << "+" << c.length;
    // Outside the window the children still ran with the call's camera flag.
    EXPECT_EQ(t.trace[0].useDepthCamera, 1);
  }
}

TEST(Call, WindowOffRunsTheBlockEveryFrame) {
  TracedEngine t;
  // Without windowOn the window fields are ignored, even a negative length that would otherwise
  // never run.
  t.Load(OneCall({{"block", 0}, {"windowStart", 100}, {"windowLength", -5}}));
  for (double p : {0.0, 1.0, 500.0}) t.RunAt(p);
  const Ops ran = t.Opcodes();
  EXPECT_EQ(std::count(ran.begin(), ran.end(), kTempo), 3);
}

TEST(Call, ClearsTheOverridesBeforeItsChildrenRun) {
  TracedEngine t;
  t.Load(OneCall({{"block", 0}}));
  // The third value is copyMode. The Call zeroes the first two before its traced PassOptions child
  // runs.
  t.engine->gpu.overrides = {5, 6, 7};
  t.RunAt(0);
  EXPECT_EQ(t.engine->gpu.overrides.cullOverride, 0);
  EXPECT_EQ(t.engine->gpu.overrides.pixelShaderMode, 0);
  EXPECT_EQ(t.engine->gpu.overrides.copyMode, 7);  // only PassOptions sets it
}

TEST(Call, NestedReturnClearsTheDepthCameraInsteadOfRestoringIt) {
  TracedEngine t;
  StreamBuilder b;
  b.Add("ProjectStart").Add("FrameStart").Add("Call", {{"block", 0}, {"depthCamera", 1}}).Add("SongEnd");
  b.Add("FrameEnd");
  b.Add("Block", {{"name", "outer"}}).Add("Tempo").Add("Call", {{"block", 1}}).Add("Tempo").Add("Return");
  b.Add("Block", {{"name", "inner"}}).Add("TimeSpan").Add("Return");
  t.Load(b);
  t.RunAt(0);
  ASSERT_EQ(t.Opcodes(), (Ops{kTempo, kTimeSpan, kTempo, kSongEnd}));
  // The outer Tempo sees the 1 set by the first Call. The inner Call, without depthCamera, makes
  // it 0, and after the inner Return the outer's second Tempo still sees 0, not 1.
  EXPECT_EQ(t.trace[0].useDepthCamera, 1);
  EXPECT_EQ(t.trace[1].useDepthCamera, 0);
  EXPECT_EQ(t.trace[1].depth, 2);
  EXPECT_EQ(t.trace[2].useDepthCamera, 0);
  EXPECT_EQ(t.trace[2].depth, 1);
}

TEST(Call, BlockWithoutReturnEndsAtTheNextHeaderAndKeepsTheCamera) {
  TracedEngine t;
  StreamBuilder b;
  b.Add("ProjectStart").Add("Call", {{"block", 0}, {"depthCamera", 1}}).Add("SongEnd").Add("FrameEnd");
  // This block has no Return, so the next Block header ends it: TimeSpan never runs, and nothing
  // clears the flag, which SongEnd still sees as 1.
  b.Add("Block", {{"name", "open"}}).Add("Tempo");
  b.Add("Block", {{"name", "next"}}).Add("TimeSpan").Add("Return");
  t.Load(b);
  t.RunAt(0);
  EXPECT_EQ(t.Opcodes(), (Ops{kTempo, kSongEnd}));
  EXPECT_EQ(t.trace[1].useDepthCamera, 1);
}

TEST(Call, BlockReachedByTheWalkRunsInlineAndItsReturnOnlyClearsTheCamera) {
  TracedEngine t;
  // Block 0 lies inline right after the Call, and block 1 holds only a Return, which clears the
  // flag. The walk then meets block 0's header and runs its Tempo inline, and that block's Return
  // just clears the flag before SongEnd.
  t.Load(StreamBuilder()
             .Add("ProjectStart").Add("Call", {{"block", 1}, {"depthCamera", 1}})
             .Add("Block", {{"name", "inline"}}).Add("Tempo").Add("Return").Add("SongEnd").Add("FrameEnd")
             .Add("Block", {{"name", "called"}}).Add("Return"));
  t.RunAt(0);
  ASSERT_EQ(t.Opcodes(), (Ops{kTempo, kSongEnd}));
  EXPECT_EQ(t.trace[0].useDepthCamera, 0);  // the called block's Return cleared it
  EXPECT_EQ(t.trace[1].useDepthCamera, 0);
}

TEST(FrameStart, SecondOccurrenceMovesTheWalkStartAndRestoresTheMaterialCount) {
  TracedEngine t;
  StreamBuilder b;
  // The count becomes 1 at the first MaterialDef and is saved at the first FrameStart, then
  // reaches 2. The FrameStart inside the called block moves walkStart to itself and restores 1.
  b.Add("ProjectStart").Add("MaterialDef").Add("FrameStart").Add("MaterialDef");
  b.Add("Call", {{"block", 0}}).Add("FrameEnd");
  const int64_t blockHeader = b.Add("Block", {{"name", "again"}}).LastOffset();
  const int64_t second = b.Add("FrameStart").LastOffset();
  b.Add("Return");
  t.Load(b);
  t.RunAt(0);
  EXPECT_EQ(t.engine->interp.walkStart - t.engine->ProjectStart(), second);
  EXPECT_EQ(t.engine->scene.materials.materialCount, 1);  // restored to the count saved at the first
  (void)blockHeader;
}

TEST(FrameStart, MaterialsAfterItGetTheSameRecordsEveryFrame) {
  TracedEngine t;
  // Two materials precede FrameStart and one follows it. Frame 0 counts 1, 2, 3, and later frames
  // start at FrameStart with the count back at 2, so each frame ends at 3.
  t.Load(StreamBuilder()
             .Add("ProjectStart").Add("MaterialDef").Add("MaterialDef").Add("FrameStart")
             .Add("MaterialDef").Add("FrameEnd"));
  for (double p : {0.0, 1.0, 2.0}) {
    t.RunAt(p);
    EXPECT_EQ(t.engine->scene.materials.materialCount, 3) << p;
  }
}

TEST(CallStack, SelfCallingBlockStopsAtFullDepthAndUnwinds) {
  TracedEngine t;
  t.Load(StreamBuilder()
             .Add("ProjectStart").Add("Call", {{"block", 0}}).Add("SongEnd").Add("FrameEnd")
             .Add("Block", {{"name", "self"}}).Add("Tempo").Add("Call", {{"block", 0}}).Add("Return"));
  t.RunAt(0);
  // Each level logs one Tempo before calling again, so depths 1 to 255 give 255 Tempos. The Call
  // at depth 255 goes no deeper, and the Returns unwind to SongEnd at depth 0.
  int deepest = 0, tempos = 0;
  for (const auto& e : t.trace) {
    deepest = std::max(deepest, e.depth);
    tempos += e.opcode == kTempo;
  }
  EXPECT_EQ(deepest, 255);
  EXPECT_EQ(tempos, 255);
  EXPECT_EQ(t.Opcodes().back(), kSongEnd);
  EXPECT_EQ(t.engine->interp.callStack.depth, 0);
}

TEST(CallStack, ExponentialCallsEndTheWalkInsteadOfHanging) {
  TracedEngine t;
  // Each level calls the block twice, so running in full would take about 2^255 block runs; the
  // test only asks that the walk ends and leaves the stack empty.
  t.Load(StreamBuilder()
             .Add("ProjectStart").Add("Call", {{"block", 0}}).Add("SongEnd").Add("FrameEnd")
             .Add("Block", {{"name", "twice"}}).Add("Call", {{"block", 0}}).Add("Call", {{"block", 0}})
             .Add("Return"));
  t.RunAt(0);
  t.RunAt(1);  // and the next frame runs again from a clean stack
  EXPECT_EQ(t.engine->interp.callStack.depth, 0);
}

TEST(CallStack, FrameEndInsideACallLeavesTheNextRunWithAnEmptyStack) {
  TracedEngine t;
  // The FrameEnd inside the called block ends the frame at depth 1, so SongEnd never runs. The
  // next frame, starting at FrameStart, must find the stack reset and run Tempo at depth 0.
  t.Load(StreamBuilder()
             .Add("ProjectStart").Add("FrameStart").Add("Tempo").Add("Call", {{"block", 0}}).Add("SongEnd")
             .Add("FrameEnd")
             .Add("Block", {{"name", "ends"}}).Add("FrameEnd").Add("Return"));
  t.RunAt(0);
  EXPECT_EQ(t.Opcodes(), (Ops{kTempo}));
  EXPECT_EQ(t.engine->interp.callStack.depth, 0);
  t.trace.clear();
  t.RunAt(1);
  EXPECT_EQ(t.Opcodes(), (Ops{kTempo}));
  EXPECT_EQ(t.trace[0].depth, 0);
}

}  // namespace
}  // namespace fx
