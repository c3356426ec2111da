// fxtool pack end to end: the packed player, run from an empty folder after
// its project file is gone, opens its window on the X display and shows what
// its project draws.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "program/stream_builder.h"

namespace fx {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The first viewable window with this title under parent.
Window FindWindow(::Display* display, Window parent, const std::string& title) {
  Window root, up, *children = nullptr;
  unsigned int count = 0;
  // When XQueryTree fails, the function returns 0, which the polling loop below treats as no
  // window yet.
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  // The search is depth first: each child is tested, then its own subtree, and it stops at the
  // first match.
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes a;
    // A match needs the exact title and a viewable map state; a hidden window with the title is
    // skipped, but its descendants are still searched.
    if (XFetchName(display, children[i], &name) && name && title == name &&
        XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
      found = children[i];
    // The fetched name is freed whether or not it matched.
    if (name) XFree(name);
    if (!found) found = FindWindow(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

// Red, green and blue of one pixel of a window on a 24-bit display.
uint32_t PixelRgb(::Display* display, Window w, int x, int y) {
  XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
  // 0xffffffff signals a failed grab; it can never equal a masked 24-bit colour, so the wait loop
  // keeps polling.
  if (!image) return 0xffffffff;
  // Only the low 24 bits are kept, so the orange cleared below reads 0xff8000 (red 255, green 128,
  // blue 0).
  const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

TEST(Pack, APackedPlayerPlaysItsProjectFromAnEmptyFolder) {
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no X display";
  // The process id keeps concurrent runs apart, and remove_all clears what an earlier run left.
  const fs::path dir = fs::temp_directory_path() / ("pack_test_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "empty");

  // Every frame clears the screen to one colour.
  StreamBuilder b;
  b.Add("ProjectStart").Add("FrameStart");
  b.Add("Clear", {{"colour", 1}, {"red", 255}, {"green", 128}, {"blue", 0}, {"alpha", 255}}).Add("FrameEnd");
  const std::vector<uint8_t> project = b.Bytes();
  std::ofstream(dir / "orange.fxp", std::ios::binary).write(reinterpret_cast<const char*>(project.data()),
                                                           static_cast<std::streamsize>(project.size()));
  const std::string pack = std::string(FXTOOL_PATH) + " pack " + (dir / "orange.fxp").string() + " -o " +
                           (dir / "orange").string();
  ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
  // Once the project file is removed, the player can only play what pack carried into it.
  fs::remove(dir / "orange.fxp");

  const pid_t player = fork();
  if (player == 0) {
    // In the child, a failed chdir exits 126 and a failed exec exits 127; either nonzero status
    // fails the exit check at the end.
    if (chdir((dir / "empty").c_str()) != 0) _exit(126);
    // The dummy SDL audio driver lets the player run without a sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl((dir / "orange").c_str(), "orange", static_cast<char*>(nullptr));
    _exit(127);
  }
  Window window = 0;
  uint32_t centre = 0;
  const int x = WidthOfScreen(DefaultScreenOfDisplay(display)) / 2;
  const int y = HeightOfScreen(DefaultScreenOfDisplay(display)) / 2;
  // The loop polls every 50 ms for up to 20 s: it looks for the window until found, then samples
  // the pixel until it reads orange.
  for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end && centre != 0xff8000;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!window) window = FindWindow(display, DefaultRootWindow(display), "fx");
    if (window) centre = PixelRgb(display, window, x, y);
  }
  EXPECT_NE(window, 0u);
  EXPECT_EQ(centre, 0xff8000u);

  int status = -1;
  if (window) {
    // Focus is set first so the faked Escape reaches the player's window.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    XTestFakeKeyEvent(display, escape, True, CurrentTime);
    XTestFakeKeyEvent(display, escape, False, CurrentTime);
    // XSync sends the faked key events before the wait begins.
    XSync(display, False);
    for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
      if (waitpid(player, &status, WNOHANG) == player) break;
      // The status is reset whenever the child is not yet reaped, so -1 after the loop means the
      // player is still running.
      status = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (status == -1) {
    // A player still running is killed and reaped; status stays -1, so the exit check below fails.
    kill(player, SIGKILL);
    waitpid(player, nullptr, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The player must have written nothing into its working folder.
  EXPECT_TRUE(fs::is_empty(dir / "empty"));
  XCloseDisplay(display);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fx
