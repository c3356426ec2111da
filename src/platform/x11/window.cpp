// The window layer of the players on X11: the window, its events, the cursor
// and message boxes, through Xlib loaded at run time (x11_api.h).
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <cstring>
#include <vector>

#include "platform/window.h"
#include "platform/x11/gl_window.h"

namespace fx::platform {

namespace {
std::string lastError;  // what the last failure of this layer was, as SDL_GetError gives it

// X errors (a window gone, a property refused) are not fatal to the player.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

namespace x11 {

// Fills out field by field; when no visual is found the display is closed again and out gets no
// display.
bool OpenGlWindow(const GlWindowDesc& desc, GlWindow& out, std::string& error) {
  const Api* x = LoadGlx(&error);
  if (x == nullptr) return false;
  // Null means the DISPLAY environment variable, which is why it is named in the error.
  Display* display = x->XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    error = name && *name ? std::string("the display ") + name + " cannot be reached"
                          : "there is no display to open it on (DISPLAY is not set)";
    return false;
  }
  // The handler is process-wide: from here on X errors on any connection are ignored.
  x->XSetErrorHandler(IgnoreXError);
  const int screen = DefaultScreen(display);
  // RGBA with 8 bits per colour, double buffered, no depth or stencil; the first matching
  // configuration is taken.
  const int attributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                            GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                            GLX_DEPTH_SIZE, 0, GLX_STENCIL_SIZE, 0, None};
  int count = 0;
  GLXFBConfig* configs = x->glXChooseFBConfig(display, screen, attributes, &count);
  XVisualInfo* visual = count > 0 ? x->glXGetVisualFromFBConfig(display, configs[0]) : nullptr;
  if (visual == nullptr) {
    if (configs) x->XFree(configs);
    x->XCloseDisplay(display);
    error = "no OpenGL visual on this display";
    return false;
  }
  out.x = x;
  out.display = display;
  // Kept for CreateGlContext, which creates its context for this configuration; only the array is
  // freed.
  out.config = configs[0];
  x->XFree(configs);
  const ::Window root = RootWindow(display, screen);
  int width = desc.width, height = desc.height;
  // Full screen uses the whole screen's size and ignores desc.width and desc.height.
  if (desc.fullscreen) width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XSetWindowAttributes set{};
  // A colormap for the chosen visual, which may differ from the root window's; XCreateWindow needs
  // one that matches the visual.
  out.colormap = x->XCreateColormap(display, root, visual->visual, AllocNone);
  set.colormap = out.colormap;
  set.background_pixel = 0;
  set.border_pixel = 0;
  // PumpMessages acts only on Escape presses and close requests; the other selected events are
  // read and dropped.
  set.event_mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask | ExposureMask | FocusChangeMask;
  out.window = x->XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                visual->depth, InputOutput, visual->visual,
                                CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &set);
  x->XFree(visual);
  // The title goes both in the legacy name and in the UTF-8 _NET_WM_NAME property, which carries
  // non-ASCII titles.
  x->XStoreName(display, out.window, desc.title);
  const Atom utf8 = x->XInternAtom(display, "UTF8_STRING", False);
  x->XChangeProperty(display, out.window, x->XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(desc.title), static_cast<int>(std::strlen(desc.title)));
  // With WM_DELETE_WINDOW registered, closing the window arrives as a ClientMessage that
  // PumpMessages turns into a quit request, instead of the connection being cut.
  out.deleteWindow = x->XInternAtom(display, "WM_DELETE_WINDOW", False);
  x->XSetWMProtocols(display, out.window, &out.deleteWindow, 1);
  if (desc.fullscreen) {
    // No decoration (Motif hints: decorations 0), and full screen for a window manager that keeps a panel.
    const long motif[5] = {2, 0, 0, 0, 0};
    const Atom hints = x->XInternAtom(display, "_MOTIF_WM_HINTS", False);
    x->XChangeProperty(display, out.window, hints, hints, 32, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(motif), 5);
    // Set before mapping, so the window manager sees the state when it first takes the window.
    const Atom fullscreen = x->XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    x->XChangeProperty(display, out.window, x->XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                       PropModeReplace, reinterpret_cast<const unsigned char*>(&fullscreen), 1);
  }
  x->XSync(display, False);
  if (!desc.hidden) {
    // Shown before anything is drawn: wait (a little) until the server has mapped it.
    x->XMapRaised(display, out.window);
    XEvent mapped;
    // At most 400 polls 5 ms apart, about 2 seconds; true is returned even if no MapNotify came,
    // and a MapNotify that does come is taken off the queue.
    for (int waited = 0; waited < 400 && !x->XCheckTypedWindowEvent(display, out.window, MapNotify, &mapped); ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Repeated calls do nothing: display and window are cleared after closing.
void CloseGlWindow(GlWindow& w) {
  if (w.display == nullptr) return;
  if (w.window) w.x->XDestroyWindow(w.display, w.window);
  w.x->XCloseDisplay(w.display);
  w.display = nullptr;
  w.window = 0;
}

}  // namespace x11

struct Window::Native {
  x11::GlWindow gl;
  // Keycode of Escape, 0 when no key produces it, in which case EscapePressed relies on events
  // alone.
  KeyCode escape = 0;
};

Window::Window(std::unique_ptr<Native> native) : native_(std::move(native)) {}

// Points at the GlWindow, which CreateGlContext takes as its target; it lives as long as this
// Window.
void* Window::Handle() const { return &native_->gl; }

std::unique_ptr<Window> Window::Create(const WindowDesc& desc) {
  auto native = std::make_unique<Native>();
  // A hidden window is never made full screen.
  const x11::GlWindowDesc gl{desc.title, desc.width, desc.height, desc.fullscreen && !desc.hidden, desc.hidden};
  if (!x11::OpenGlWindow(gl, native->gl, lastError)) return nullptr;
  native->escape = native->gl.x->XKeysymToKeycode(native->gl.display, XK_Escape);
  // Preloads the sound library for visible windows only, so its load time falls in start-up.
  if (!desc.hidden) x11::LoadSoundLibrary();
  return std::unique_ptr<Window>(new Window(std::move(native)));
}

Window::~Window() { x11::CloseGlWindow(native_->gl); }

bool Window::PumpMessages() {
  const x11::GlWindow& w = native_->gl;
  // Takes only what is already pending, never blocking; quitRequested_ stays set once a close
  // request is seen.
  while (w.x->XPending(w.display) > 0) {
    XEvent event;
    w.x->XNextEvent(w.display, &event);
    // XLookupKeysym with index 0 gives the unshifted keysym of the key.
    if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == w.deleteWindow)
      quitRequested_ = true;
    else if (event.type == KeyPress && w.x->XLookupKeysym(&event.xkey, 0) == XK_Escape)
      escapeSeen_ = true;
  }
  return quitRequested_;
}

bool Window::EscapePressed() {
  // A press between two queries is an event in the queue: the pump takes it.
  PumpMessages();
  const x11::GlWindow& w = native_->gl;
  char keys[32] = {};
  // 32 bytes, one bit for each keycode from 0 to 255.
  w.x->XQueryKeymap(w.display, keys);
  const KeyCode k = native_->escape;
  // Keycode k's bit is bit k % 8 of byte k / 8: keycode 9 is bit 1 of byte 1, mask 2.
  const bool down = k != 0 && (keys[k / 8] & (1 << (k % 8))) != 0;
  const bool pressed = escapeSeen_ || down;
  // Cleared so a press already reported is not reported again.
  escapeSeen_ = false;
  return pressed;
}

void Window::HideCursor() {
  const x11::GlWindow& w = native_->gl;
  // An all-zero 8 by 8 bitmap serves as both shape and mask, so no pixel of the cursor is drawn.
  static const char empty[8] = {};
  const Pixmap blank = w.x->XCreateBitmapFromData(w.display, w.window, empty, 8, 8);
  XColor black{};
  const Cursor cursor = w.x->XCreatePixmapCursor(w.display, blank, blank, &black, &black, 0, 0);
  w.x->XDefineCursor(w.display, w.window, cursor);
  // The cursor keeps what it needs, so the bitmap is freed at once.
  w.x->XFreePixmap(w.display, blank);
  w.x->XFlush(w.display);
}

void Window::SetTitle(const char* title) {
  // The same two title properties as at creation.
  const x11::GlWindow& w = native_->gl;
  w.x->XStoreName(w.display, w.window, title);
  const Atom utf8 = w.x->XInternAtom(w.display, "UTF8_STRING", False);
  w.x->XChangeProperty(w.display, w.window, w.x->XInternAtom(w.display, "_NET_WM_NAME", False), utf8, 8,
                       PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                       static_cast<int>(std::strlen(title)));
  w.x->XFlush(w.display);
}

void Window::DrawableSize(int& width, int& height) const {
  const x11::GlWindow& w = native_->gl;
  XWindowAttributes a{};
  w.x->XGetWindowAttributes(w.display, w.window, &a);
  width = a.width, height = a.height;
}

bool ShowMessage(Window* owner, const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
  std::string error;
  // A connection of its own, so the box works without a window and apart from the player's event
  // queue.
  const x11::Api* x = x11::LoadX11(&error);
  Display* display = x ? x->XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr) {
    std::fprintf(stderr, "(no message box could be shown: %s)\n", x ? "no X display to open" : error.c_str());
    return false;
  }
  x->XSetErrorHandler(IgnoreXError);
  std::vector<std::string> lines;
  // Splits at each newline, keeping empty lines: "a\nb" gives two lines, "a\n" gives "a" and an
  // empty line, and empty text gives one empty line.
  for (size_t from = 0; from <= text.size();) {
    const size_t end = std::min(text.find('\n', from), text.size());
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  XFontStruct* font = x->XLoadQueryFont(display, "fixed");
  // Without the fixed font, 6 by 13 pixels per character are assumed.
  const int charWidth = font ? font->max_bounds.width : 6, lineHeight = font ? font->ascent + font->descent : 13;
  size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  const int screen = DefaultScreen(display);
  // Longest line times the character width plus 40 pixels of margin, held between 240 and 1200: a
  // 30-character line at 6 pixels gives 220, raised to 240.
  const unsigned width = static_cast<unsigned>(std::clamp<int>(static_cast<int>(longest) * charWidth + 40, 240, 1200));
  // Two extra lines for a blank line and the OK label, plus 40 of margin: one line at 13 pixels
  // gives 79.
  const unsigned height = static_cast<unsigned>(static_cast<int>(lines.size() + 2) * lineHeight + 40);
  const ::Window box = x->XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100, width, height, 1,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
  x->XStoreName(display, box, caption.c_str());
  Atom deleteWindow = x->XInternAtom(display, "WM_DELETE_WINDOW", False);
  x->XSetWMProtocols(display, box, &deleteWindow, 1);
  // Transient for the player's window, whose ID holds on this connection too, since X window IDs
  // belong to the server.
  if (owner != nullptr) x->XSetTransientForHint(display, box, static_cast<const x11::GlWindow*>(owner->Handle())->window);
  // Input is selected before mapping so the first Expose is not missed.
  x->XSelectInput(display, box, ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);
  x->XMapRaised(display, box);
  XGCValues values{};
  values.foreground = BlackPixel(display, screen);
  unsigned long mask = GCForeground;
  // The GC's default font is used when fixed could not be loaded.
  if (font) values.font = font->fid, mask |= GCFont;
  GC gc = x->XCreateGC(display, box, mask, &values);
  // Blocks in XNextEvent until the user dismisses the box.
  for (bool done = false; !done;) {
    XEvent event;
    x->XNextEvent(display, &event);
    switch (event.type) {
      case Expose:
        // Each Expose redraws everything; line i's baseline is at 20 + (i + 1) * lineHeight, and
        // the label sits one blank line below the last.
        for (size_t i = 0; i < lines.size(); ++i)
          x->XDrawString(display, box, gc, 20, 20 + static_cast<int>(i + 1) * lineHeight, lines[i].c_str(),
                         static_cast<int>(lines[i].size()));
        x->XDrawString(display, box, gc, 20, 20 + static_cast<int>(lines.size() + 2) * lineHeight, "OK (Return)", 11);
        break;
      case KeyPress: {
        const KeySym key = x->XLookupKeysym(&event.xkey, 0);
        // Return, keypad Enter, Escape and space dismiss; other keys are ignored.
        done = key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
        break;
      }
      case ButtonPress: done = true; break;
      // A close from the window manager arrives as the WM_DELETE_WINDOW protocol message.
      case ClientMessage: done = static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow; break;
      case DestroyNotify: done = true; break;
      default: break;
    }
  }
  // Freed after the loop, then the box's own connection is closed.
  x->XFreeGC(display, gc);
  if (font) x->XFreeFont(display, font);
  x->XDestroyWindow(display, box);
  x->XCloseDisplay(display);
  // True once the user has dismissed the box.
  return true;
}

std::string LastError() { return lastError; }

}  // namespace fx::platform
