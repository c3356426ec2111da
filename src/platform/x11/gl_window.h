// An X window made for OpenGL drawing (its visual chosen from a GLX frame-buffer
// configuration: RGBA8, double buffered, no depth), shared by the window and
// the GL context of the X11 layer.
#pragma once

#include <string>

#include "platform/x11/x11_api.h"

namespace fx::platform::x11 {

struct GlWindow {
  const Api* x = nullptr;
  Display* display = nullptr;
  ::Window window = 0;
  Colormap colormap = 0;
  GLXFBConfig config = nullptr;
  Atom deleteWindow = 0;
};

struct GlWindowDesc {
  const char* title = "fx";
  int width = 64, height = 64;
  bool fullscreen = false;  // undecorated, covering the screen
  bool hidden = false;
};

// The sound library (PulseAudio's simple API), loaded once; null when absent.
// The window loads it too: with its dozens of dependencies it takes tens of
// milliseconds, which belong to start-up, not to the first turns of the clock.
void* LoadSoundLibrary();

// Opens the display and the window (mapped unless hidden); false with the reason.
bool OpenGlWindow(const GlWindowDesc& desc, GlWindow& out, std::string& error);
void CloseGlWindow(GlWindow& w);

}  // namespace fx::platform::x11
