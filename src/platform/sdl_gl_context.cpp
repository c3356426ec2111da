// OpenGL contexts on SDL2 windows (the tools' window layer).
#include <SDL.h>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_context.h"

namespace fx::platform::gfx {
namespace {

// Owns the context and, when it made the window itself, the window too; each live one holds one
// reference on SDL's video subsystem, taken in CreateGlContext and given back by the destructor.
class SdlGlContext final : public GlContext {
 public:
  SdlGlContext(SDL_Window* window, bool ownWindow, SDL_GLContext context)
      : window_(window), ownWindow_(ownWindow), context_(context) {}
  ~SdlGlContext() override {
    // The context goes before the window it was made on, and both before the subsystem is let go.
    SDL_GL_DeleteContext(context_);
    if (ownWindow_) SDL_DestroyWindow(window_);
    // SDL counts subsystem inits, so this undoes only this context's init and leaves video up for
    // other users.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  GlProcLookup Lookup() const override { return reinterpret_cast<GlProcLookup>(&SDL_GL_GetProcAddress); }
  void MakeCurrent() override { SDL_GL_MakeCurrent(window_, context_); }
  void Swap() override { SDL_GL_SwapWindow(window_); }
  void SetSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }
  void DrawableSize(int& width, int& height) override { SDL_GL_GetDrawableSize(window_, &width, &height); }

 private:
  SDL_Window* window_;
  bool ownWindow_;
  SDL_GLContext context_;
};

}  // namespace

// These attributes are read when SDL creates a window and its context, so they must be set before
// SDL_CreateWindow; depth and stencil are 0 because nothing draws with them on the window's own
// buffers.
void PrepareGlWindow() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// target is an SDL_Window* or null; null makes a hidden 64 by 64 window that the returned context
// owns.
std::unique_ptr<GlContext> CreateGlContext(void* target, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("video not available: ") + SDL_GetError();
    return nullptr;
  }
  SDL_Window* window = static_cast<SDL_Window*>(target);
  const bool ownWindow = window == nullptr;
  if (ownWindow) {
    PrepareGlWindow();
    window = SDL_CreateWindow("fx", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  }
  // window is null here only when SDL_CreateWindow failed, which then takes the same failure path
  // with SDL's error text.
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    *error = std::string("OpenGL context not created: ") + SDL_GetError();
    if (ownWindow && window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // The context is current on return, so a caller can look up GL functions at once.
  SDL_GL_MakeCurrent(window, context);
  return std::make_unique<SdlGlContext>(window, ownWindow, context);
}

}  // namespace fx::platform::gfx
