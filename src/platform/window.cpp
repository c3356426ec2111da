#include "platform/window.h"

#include <SDL.h>

#include <cstdio>

#include "platform/gfx/device.h"

namespace fx::platform {

struct Window::Native {
  SDL_Window* window;
};

Window::Window(std::unique_ptr<Native> native) : native_(std::move(native)) {}

void* Window::Handle() const { return native_->window; }

std::unique_ptr<Window> Window::Create(const WindowDesc& desc) {
  // Physical pixels on high-density displays.
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  // Without a reachable display SDL falls back to a driver that shows nothing;
  // a window nobody can see (or close) is no window. Only asking for one by
  // name (SDL_VIDEODRIVER) gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (!desc.hidden && driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    const char* display = SDL_getenv("DISPLAY");
    if (display && *display)
      SDL_SetError("the display %s cannot be reached", display);
    else
      SDL_SetError("there is no display to open it on (DISPLAY is not set)");
    return nullptr;
  }
  gfx::PrepareGlWindow();

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = desc.width, h = desc.height;
  if (desc.hidden) {
    flags |= SDL_WINDOW_HIDDEN;
  } else if (desc.fullscreen) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0) {
      x = bounds.x, y = bounds.y, w = bounds.w, h = bounds.h;
    }
    flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  SDL_Window* window = SDL_CreateWindow(desc.title, x, y, w, h, flags);
  if (window == nullptr) return nullptr;
  return std::unique_ptr<Window>(new Window(std::make_unique<Native>(Native{window})));
}

Window::~Window() { SDL_DestroyWindow(native_->window); }

bool Window::PumpMessages() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        quitRequested_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) quitRequested_ = true;
        break;
      case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE) escapeSeen_ = true;
        break;
      default:
        break;
    }
  }
  return quitRequested_;
}

bool Window::EscapePressed() {
  SDL_PumpEvents();
  // A key that went down and up between two queries is still in the queue.
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN) > 0) {
    SDL_Event events[64];
    int count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
    for (int i = 0; i < count; ++i)
      if (events[i].key.keysym.sym == SDLK_ESCAPE) escapeSeen_ = true;
  }
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  bool pressed = escapeSeen_ || keys[SDL_SCANCODE_ESCAPE] != 0;
  escapeSeen_ = false;
  return pressed;
}

void Window::HideCursor() { SDL_ShowCursor(SDL_DISABLE); }

void Window::SetTitle(const char* title) { SDL_SetWindowTitle(native_->window, title); }

void Window::DrawableSize(int& width, int& height) const { SDL_GL_GetDrawableSize(native_->window, &width, &height); }

bool ShowMessage(Window* owner, const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
  const SDL_MessageBoxButtonData button = {
      SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
  SDL_MessageBoxData box = {};
  box.flags = SDL_MESSAGEBOX_ERROR;
  box.window = owner ? static_cast<SDL_Window*>(owner->Handle()) : nullptr;
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = 1;
  box.buttons = &button;
  int pressed = 0;
  // SDL fails at once where it cannot draw the box (an X server without core
  // fonts, for one); the message above is then all the user gets.
  if (SDL_ShowMessageBox(&box, &pressed) == 0) return true;
  std::fprintf(stderr, "(no message box could be shown: %s)\n", SDL_GetError());
  return false;
}

std::string LastError() { return SDL_GetError(); }

}  // namespace fx::platform
