// The player as a user meets it: a real window on the (virtual) X display,
// Escape, close, the time limit and a project it must refuse.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/player.h"
#include "program/stream_builder.h"

namespace fx {
namespace {

using Clock = std::chrono::steady_clock;

class Display {
 public:
  Display() : display_(XOpenDisplay(nullptr)) {}
  ~Display() {
    if (display_) XCloseDisplay(display_);
  }
  explicit operator bool() const { return display_ != nullptr; }
  ::Display* get() const { return display_; }

  // A mapped top-level window with this title, waiting up to the timeout.
  Window FindWindow(const std::string& title, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      if (Window w = Search(DefaultRootWindow(display_), title)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }

  void PressKey(Window w, KeySym key) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }

  // What a window manager sends when the user closes a window.
  void RequestClose(Window w) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XSync(display_, False);
  }

 private:
  // The title from _NET_WM_NAME, which SDL always sets, or from WM_NAME.
  std::string Title(Window w) {
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
      XTextProperty text;
      if (XGetTextProperty(display_, w, &text, XInternAtom(display_, property, False)) && text.value) {
        std::string title(reinterpret_cast<char*>(text.value), text.nitems);
        XFree(text.value);
        return title;
      }
    }
    return {};
  }

  Window Search(Window parent, const std::string& title) {
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (Title(children[i]) == title && XGetWindowAttributes(display_, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        found = children[i];
      if (!found) found = Search(children[i], title);
    }
    if (children) XFree(children);
    return found;
  }

  ::Display* display_;
};

// A player process with its standard error captured.
struct Process {
  explicit Process(const char* path) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 2);
      close(fds[0]);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      execl(path, path, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    errFd = fds[0];
  }
  ~Process() {
    if (pid > 0 && !exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (errFd >= 0) close(errFd);
  }
  // The exit code, or -1 when the process did not end within the time.
  int Wait(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  std::string Stderr() {
    std::string out;
    char buffer[4096];
    fcntl(errFd, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(errFd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
  }
  pid_t pid = -1;
  int errFd = -1;
  bool exited = false;
};

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display) GTEST_SKIP() << "no X display";
  }
  Display display;
};

TEST_F(PlayerTest, OpensAScreenSizedWindowTitledFxAndQuitsOnEscape) {
  Process fx(FX_PLAYER);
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
  Process fx(FX_PLAYER);
  const Window w = display.FindWindow("fx", 20);
  ASSERT_NE(w, 0u) << fx.Stderr();
  int code = -1;
  for (int attempt = 0; attempt < 20 && code < 0; ++attempt) {
    display.RequestClose(w);
    code = fx.Wait(0.5);
  }
  EXPECT_EQ(code, 0) << fx.Stderr();
}

TEST_F(PlayerTest, RefusesAnInvalidProjectWithItsOffsetAndExitsNonZero) {
  Process fx(FX_INVALID_PLAYER);
  const Window box = display.FindWindow("project error", 20);
  ASSERT_NE(box, 0u) << fx.Stderr();
  display.PressKey(box, XK_Return);
  EXPECT_EQ(fx.Wait(10), kExitInvalidProject);
  EXPECT_NE(fx.Stderr().find("offset 40, opcode 18 (unassigned): unassigned opcode 18"), std::string::npos);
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

}  // namespace
}  // namespace fx
