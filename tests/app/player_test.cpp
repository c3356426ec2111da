// The player as a user meets it: a real window on the (virtual) X display,
// Escape, close, the time limit and a project it must refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/player.h"
#include "testing/stream_builder.h"
#include "x11_session.h"

namespace fx {
namespace {

using testing::Clock;

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display) GTEST_SKIP() << "no X display";
  }
  testing::XDisplay display;
};

TEST_F(PlayerTest, OpensAScreenSizedWindowTitledFxAndQuitsOnEscape) {
  testing::ChildProcess fx({FX_PLAYER}, {}, {{"SDL_AUDIODRIVER", "dummy"}});
  const Window w = display.FindWindow("fx", 20);
  ASSERT_NE(w, 0u) << fx.Stderr();
  XWindowAttributes a;
  XGetWindowAttributes(display.get(), w, &a);
  const Screen* screen = DefaultScreenOfDisplay(display.get());
  EXPECT_EQ(a.width, WidthOfScreen(screen));
  EXPECT_EQ(a.height, HeightOfScreen(screen));
  // A press can land before the player reads its input; like a user, press again.
  int code = -1;
  for (int attempt = 0; attempt < 20 && code < 0; ++attempt) {
    display.PressKey(w, XK_Escape);
    code = fx.Wait(0.5);
  }
  EXPECT_EQ(code, 0) << fx.Stderr();
}

TEST_F(PlayerTest, QuitsWithCodeZeroWhenTheWindowIsClosed) {
  testing::ChildProcess fx({FX_PLAYER}, {}, {{"SDL_AUDIODRIVER", "dummy"}});
  const Window w = display.FindWindow("fx", 20);
  ASSERT_NE(w, 0u) << fx.Stderr();
  int code = -1;
  for (int attempt = 0; attempt < 20 && code < 0; ++attempt) {
    display.RequestClose(w);
    code = fx.Wait(0.5);
  }
  EXPECT_EQ(code, 0) << fx.Stderr();
}

// The refusal is shown in a message box; where the X server cannot draw one (no
// core fonts: scripts/setup installs them) the player says so on standard error,
// where the refusal always goes. The test says which of the two it saw.
TEST_F(PlayerTest, RefusesAnInvalidProjectWithItsOffsetAndExitsNonZero) {
  testing::ChildProcess fx({FX_INVALID_PLAYER}, {}, {{"SDL_AUDIODRIVER", "dummy"}});
  bool box = false;
  const int code = testing::AnswerRefusal(display, fx, box);
  if (box) {
    std::printf("[   SAW    ] the message box \"project error\"\n");
    RecordProperty("shown", "message box");
  } else {
    std::printf("[   SAW    ] no message box; the refusal on standard error alone\n");
    RecordProperty("shown", "standard error");
  }
  EXPECT_EQ(code, kExitInvalidProject) << fx.Stderr();
  const std::string err = fx.Stderr();
  EXPECT_NE(err.find("project error: The project cannot be played:\n"
                     "offset 40, opcode 18 (unassigned): unassigned opcode 18"),
            std::string::npos)
      << err;
  // Standard error says that no box was shown exactly when none was.
  EXPECT_EQ(err.find("no message box could be shown") != std::string::npos, box == 0) << err;
}

TEST_F(PlayerTest, EndsByItselfAtTheTimeLimit) {
  PlayerOptions options;
  options.fullscreen = false;
  options.width = 320, options.height = 200;
  options.timeLimitSeconds = 0.5;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::vector<uint8_t> empty;  // an empty project plays nothing, and still runs
  const auto start = Clock::now();
  EXPECT_EQ(RunPlayer(empty, options), 0);
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.5);
}

// Under a memory limit the player ends with "out of memory" and its exit code,
// wherever the memory ran out (its own buffers, the driver, the compiler), and
// never waits in a message box. Here the driver cannot be loaded below about
// 210 MB (from about 180 MB the context is then not made), its set-up fails
// at about 380 to 420 MB, and elsewhere an allocation fails.
TEST_F(PlayerTest, UnderAMemoryLimitOutOfMemoryIsNamed) {
  for (const int megabytes : {100, 190, 250, 400, 420, 800}) {
    testing::ChildProcess fx({"sh", "-c", "ulimit -v " + std::to_string(megabytes * 1024) + "; exec " FX_PLAYER}, {},
                             {{"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_EQ(fx.Wait(30), kExitOutOfMemory) << megabytes << " MB: " << fx.Stderr();
    EXPECT_NE(fx.Stderr().find("fx: out of memory\n"), std::string::npos) << megabytes << " MB: " << fx.Stderr();
  }
}

// No display, or one that cannot be reached: the player says that no window
// can be opened and exits 1 at once, instead of playing unseen for 205 s.
TEST(NoScreen, ThePlayerSaysSoAndExitsOne) {
  for (const char* display : {"", ":4999"}) {
    testing::ChildProcess fx({FX_PLAYER}, {},
                             {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_EQ(fx.Wait(30), kExitNoWindow) << "DISPLAY=" << display << ": " << fx.Stderr();
    EXPECT_NE(fx.Stderr().find("fx: no window can be opened: "), std::string::npos) << fx.Stderr();
  }
}

}  // namespace
}  // namespace fx
