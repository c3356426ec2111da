// What the end-to-end tests need of the X display and of the programs they
// start: windows found by title, keys pressed, pointer clicks, close requests, and child
// processes with their exit status and standard error.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/process.h"

namespace fx::testing {

using Clock = std::chrono::steady_clock;

// A window XQueryTree lists may be gone when its title is read (a player that
// has just ended): BadWindow is then no fault of the test. Other errors go to
// the handler there was.
inline int (*previousXErrorHandler)(::Display*, XErrorEvent*) = nullptr;
inline int IgnoreVanishedWindows(::Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  return previousXErrorHandler ? previousXErrorHandler(display, error) : 0;
}

class XDisplay {
 public:
  XDisplay() : display_(XOpenDisplay(nullptr)) {
    if (auto previous = XSetErrorHandler(IgnoreVanishedWindows); previous != IgnoreVanishedWindows)
      previousXErrorHandler = previous;
  }
  ~XDisplay() {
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

  // The same without waiting: 0 when there is none yet.
  Window FindWindowNow(const std::string& title) { return Search(DefaultRootWindow(display_), title); }

  void PressKey(Window w, KeySym key) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }

  // The pointer to (x, y) of a window, which takes the keyboard focus as well.
  void MovePointer(Window w, int x, int y) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
    XSync(display_, False);
  }
  // The left button down or up where the pointer is.
  void LeftButton(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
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

// A program started with these arguments (argv[0] its path), in a folder and with
// extra environment variables when given; its standard error is captured, and
// it is killed if it still runs when this object goes.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {},
                        const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    tools::ProcessOptions options;
    options.errors = fds[1];
    options.folder = folder.string();
    options.environment = environment;
    pid_ = tools::StartProcess(arguments, options);
    close(fds[1]);
    errFd_ = fds[0];
    fcntl(errFd_, F_SETFL, O_NONBLOCK);
  }
  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      tools::WaitProcess(pid_);
    }
    if (errFd_ >= 0) close(errFd_);
  }
  pid_t Pid() const { return pid_; }
  // The exit code, or -1 when the process did not end within the time.
  int Wait(double seconds) {
    const int code = tools::WaitProcessFor(pid_, seconds);
    exited_ = exited_ || code >= 0;
    return code;
  }
  // What it wrote to standard error so far.
  std::string Stderr() {
    char buffer[4096];
    for (ssize_t n; (n = read(errFd_, buffer, sizeof buffer)) > 0;) stderr_.append(buffer, n);
    return stderr_;
  }

 private:
  pid_t pid_ = -1;
  int errFd_ = -1;
  bool exited_ = false;
  std::string stderr_;
};

// A player that refuses its project shows the refusal in a message box titled
// "project error" (answered here with Return) or, where the X server cannot
// draw one, on standard error alone. Waits up to 20 s for the box or the end;
// the exit code (-1 when it did not end), and in boxShown whether a box came.
inline int AnswerRefusal(XDisplay& display, ChildProcess& process, bool& boxShown) {
  Window box = 0;
  int code = -1;
  for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end && !box && code < 0;) {
    box = display.FindWindowNow("project error");
    if (!box) code = process.Wait(0.05);
  }
  boxShown = box != 0;
  if (box) {
    display.PressKey(box, XK_Return);
    code = process.Wait(10);
  }
  return code;
}

}  // namespace fx::testing
