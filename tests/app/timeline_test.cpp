#include <gtest/gtest.h>

#include <cstring>

#include "app/timeline.h"
#include "program/trace.h"

namespace fx {
namespace {

using testing::TracedEngine;

constexpr int64_t kTicksPerMs = 1'000'000;  // the manual clock counts nanoseconds

// A project whose per-frame section traces one command per run.
struct Paced {
  Paced() {
    t.Load(StreamBuilder().Add("ProjectStart").Add("FrameStart").Add("Tempo").Add("FrameEnd"));
    t.ticks.SetStepPerRead(1000);  // 1 microsecond per reading, as a real clock moves
  }
  void At(double ms) { t.ticks.Set(static_cast<int64_t>(ms * kTicksPerMs)); }
  int Runs() const { return static_cast<int>(t.trace.size()); }
  TimelineClock& clock() { return t.engine->timeline; }
  TracedEngine t;
};

bool SameExceptNow(TimelineClock a, TimelineClock b) {
  a.nowMs = b.nowMs = 0;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(FrameStep, BeforePlaybackFramesFollowTheWallClock) {
  Paced p;
  p.At(16.0);
  const TimelineClock before = p.clock();
  EXPECT_FALSE(FrameStep(*p.t.engine));
  EXPECT_TRUE(SameExceptNow(before, p.clock()));
  EXPECT_NE(p.clock().nowMs, before.nowMs);
  p.At(16.7);
  EXPECT_TRUE(FrameStep(*p.t.engine));
  // The first frame ran once, then the pre-roll ran three more times.
  EXPECT_EQ(p.Runs(), 4);
  EXPECT_EQ(p.clock().playing, 1);
  EXPECT_EQ(p.clock().audioFrameOffset, 2);
  EXPECT_TRUE(p.clock().restartPending);
  EXPECT_TRUE(p.clock().audioStarted);
}

TEST(FrameStep, RunsAroundPlaybackStartAndThenOneFramePerIntegerStep) {
  Paced p;
  p.At(20.0);
  ASSERT_TRUE(FrameStep(*p.t.engine));
  // The next step still paces with startMs 0, so it is due at once; its run
  // restarts the timeline from a later reading and sees a position just below 0.
  p.At(20.5);
  ASSERT_TRUE(FrameStep(*p.t.engine));
  EXPECT_LT(p.clock().position, 0.0);
  EXPECT_GT(p.clock().position, -0.001);
  EXPECT_EQ(p.clock().floorPosition, -1);
  EXPECT_EQ(p.clock().audioFrame, 1);
  const double origin = p.clock().startMs;
  // Its stored position was large; the one after is due at once again.
  ASSERT_TRUE(FrameStep(*p.t.engine));
  const int runs = p.Runs();
  struct Step {
    double msAfterOrigin;
    bool due;
    int32_t floorPosition;
  };
  const Step steps[] = {{5.0, false, 0},    {16.0, false, 0},   {16.7, true, 1},  {20.0, false, 1},
                        {33.4, true, 2},    {40.0, false, 2},   {150.0, true, 9}, {151.0, false, 9},
                        {166.7, true, 10}};
  int expectedRuns = runs;
  for (const Step& s : steps) {
    p.At(origin + s.msAfterOrigin);
    EXPECT_EQ(FrameStep(*p.t.engine), s.due) << s.msAfterOrigin;
    expectedRuns += s.due;
    EXPECT_EQ(p.Runs(), expectedRuns) << s.msAfterOrigin;
    if (s.due) {
      EXPECT_EQ(p.clock().floorPosition, s.floorPosition) << s.msAfterOrigin;
    }
  }
}

TEST(FrameStep, AStallRunsOneFrameWithTheJumpedPosition) {
  Paced p;
  p.At(17.0);
  FrameStep(*p.t.engine);
  p.At(17.5);
  FrameStep(*p.t.engine);
  FrameStep(*p.t.engine);
  const double origin = p.clock().startMs;
  p.At(origin + 17.0);
  ASSERT_TRUE(FrameStep(*p.t.engine));
  const int runs = p.Runs();
  p.At(origin + 17.0 + 250.0);  // a quarter-second stall: 15 frames' worth
  ASSERT_TRUE(FrameStep(*p.t.engine));
  EXPECT_FALSE(FrameStep(*p.t.engine));
  EXPECT_EQ(p.Runs(), runs + 1);
  EXPECT_EQ(p.clock().floorPosition, 16);
  EXPECT_EQ(p.clock().audioFrame, 18);
}

TEST(Clock, WithoutAFrequencyTheClockStandsStill) {
  Engine engine;
  platform::ManualTickSource broken(0, 1000);
  engine.ticks = &broken;
  EXPECT_FALSE(StartClock(engine));
  broken.Advance(123456789);
  EXPECT_EQ(ClockMs(engine), 0.0);
  EXPECT_FALSE(FrameStep(engine));
}

TEST(Clock, WithoutAFrequencyNoFrameRunsNotEvenTheFirst) {
  Paced p;
  platform::ManualTickSource broken(0, 1000);
  p.t.engine->ticks = &broken;
  ASSERT_FALSE(StartClock(*p.t.engine));
  for (int turn = 0; turn < 100; ++turn) {
    broken.Advance(1'000'000'000);
    EXPECT_FALSE(FrameStep(*p.t.engine));
  }
  EXPECT_EQ(p.Runs(), 0);
  EXPECT_FALSE(p.clock().audioStarted);
}

}  // namespace
}  // namespace fx
