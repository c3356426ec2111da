// An OpenGL 4.5 core context and the drawable it presents to: what the GL
// device needs of the window layer. Each window layer (platform/ for SDL2,
// platform/x11 for the players) makes them; the executable links one.
#pragma once

#include <memory>
#include <string>

namespace fx::platform::gfx {

// Where a GL entry point is found: the window layer's lookup (glXGetProcAddress,
// wglGetProcAddress with the DLL's exports, ...), null for a name it lacks.
using GlProcLookup = void* (*)(const char* name);

class GlContext {
 public:
  virtual ~GlContext() = default;
  // Where the GL entry points are found (for LoadGl).
  virtual GlProcLookup Lookup() const = 0;
  virtual void MakeCurrent() = 0;
  // Shows the drawable's back buffer (waiting for the vertical blank when the interval is 1).
  virtual void Swap() = 0;
  virtual void SetSwapInterval(int interval) = 0;
  // The drawable's size in physical pixels.
  virtual void DrawableSize(int& width, int& height) = 0;
};

// A context current on return, on `window` (what the window layer's
// Window::Handle() gives), or with window null on a hidden window of its own
// (offscreen drawing). Null, saying why in *error, when there is none.
std::unique_ptr<GlContext> CreateGlContext(void* window, std::string* error);

}  // namespace fx::platform::gfx
