// The player's one window and what the operating system tells it: quit
// requests, the Escape key, the display size; plus blocking notices.
// Implemented by each window layer: SDL2 (window.cpp, for the tools) and our
// own X11 layer (x11/, for the players); an executable links one.
#pragma once

#include <memory>
#include <string>

namespace fx::platform {

struct WindowDesc {
  const char* title = "fx";
  bool fullscreen = true;  // undecorated, covering the primary display
  int width = 1280;        // used when not full screen
  int height = 720;
  bool hidden = false;     // for offscreen rendering
};

class Window {
 public:
  // Starts the video subsystem and opens the window; nullptr when either fails
  // (the reason is in LastError()).
  static std::unique_ptr<Window> Create(const WindowDesc& desc);
  ~Window();

  // Handles every pending event without waiting. Returns true once a quit
  // request (window close) has been seen.
  bool PumpMessages();
  // True when Escape is down now or was pressed since the previous query.
  bool EscapePressed();
  void HideCursor();
  void SetTitle(const char* title);
  // Size of the drawable area in physical pixels.
  void DrawableSize(int& width, int& height) const;

  // What the graphics device draws into (DeviceDesc::window); for SDL2 the SDL_Window.
  void* Handle() const;

  struct Native;  // the layer's own window record

 private:
  explicit Window(std::unique_ptr<Native> native);
  std::unique_ptr<Native> native_;
  bool quitRequested_ = false;
  bool escapeSeen_ = false;
};

// Blocks until the user dismisses the notice (Return or Escape also do).
// Works without a window; the text also goes to standard error, first. False
// when no box could be shown, which standard error then says too.
bool ShowMessage(Window* owner, const std::string& text, const std::string& caption);

std::string LastError();

}  // namespace fx::platform
