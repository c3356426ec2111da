// OpenGL 4.5 core contexts through GLX on the X11 layer's windows.
#include <memory>

#include "platform/gfx/gl_context.h"
#include "platform/x11/gl_window.h"

namespace fx::platform::gfx {
namespace {

using x11::GlWindow;

// A GLX context on a window it either borrows (the player's) or owns (a hidden one made for
// offscreen use).
class GlxContext final : public GlContext {
 public:
  GlxContext(GlWindow* window, std::unique_ptr<GlWindow> own, GLXContext context)
      : window_(window), own_(std::move(own)), context_(context) {}
  // Releases the context before destroying it, and only then closes an owned window, since both
  // calls still need the display open.
  ~GlxContext() override {
    const x11::Api* x = window_->x;
    x->glXMakeContextCurrent(window_->display, None, None, nullptr);
    x->glXDestroyContext(window_->display, context_);
    if (own_) x11::CloseGlWindow(*own_);
  }
  // GetProc resolves GL functions through GLX looked up by name, with no context or window needed.
  GlProcLookup Lookup() const override { return &GetProc; }
  void MakeCurrent() override {
    window_->x->glXMakeContextCurrent(window_->display, window_->window, window_->window, context_);
  }
  void Swap() override { window_->x->glXSwapBuffers(window_->display, window_->window); }
  // Tries the EXT entry point, which takes the drawable, then the MESA one, which acts on the
  // current context; when neither exists the interval stays as it was.
  void SetSwapInterval(int interval) override {
    const x11::Api* x = window_->x;
    using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
    using SwapIntervalMesa = int (*)(unsigned);
    if (auto ext = reinterpret_cast<SwapIntervalExt>(
            x->glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT"))))
      ext(window_->display, window_->window, interval);
    else if (auto mesa = reinterpret_cast<SwapIntervalMesa>(
                 x->glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
      mesa(static_cast<unsigned>(interval));
  }
  void DrawableSize(int& width, int& height) override {
    XWindowAttributes a{};
    window_->x->XGetWindowAttributes(window_->display, window_->window, &a);
    width = a.width, height = a.height;
  }

 private:
  // Load errors are dropped; a name that cannot be resolved yields null.
  static void* GetProc(const char* name) {
    std::string ignored;
    const x11::Api* x = x11::LoadGlx(&ignored);
    return x ? reinterpret_cast<void*>(x->glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name))) : nullptr;
  }

  GlWindow* window_;
  std::unique_ptr<GlWindow> own_;  // the hidden window of an offscreen context
  GLXContext context_;
};

}  // namespace

// target is the GlWindow that Window::Handle gives, or null for an offscreen context in a hidden
// 64 by 64 window of its own.
std::unique_ptr<GlContext> CreateGlContext(void* target, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  GlWindow* window = static_cast<GlWindow*>(target);
  std::unique_ptr<GlWindow> own;
  if (window == nullptr) {
    own = std::make_unique<GlWindow>();
    if (!x11::OpenGlWindow({.title = "fx", .hidden = true}, *own, *error)) return nullptr;
    window = own.get();
  }
  const x11::Api* x = window->x;
  using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
  auto create = reinterpret_cast<CreateContextAttribs>(
      x->glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 4, GLX_CONTEXT_MINOR_VERSION_ARB, 5,
                            GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
  GLXContext context = create ? create(window->display, window->config, nullptr, True, attributes) : nullptr;
  // Failing either to create or to make current counts as no 4.5 core support; on success the
  // context is current on the calling thread when returned.
  if (context == nullptr ||
      !x->glXMakeContextCurrent(window->display, window->window, window->window, context)) {
    *error = "OpenGL context not created: the driver gives no OpenGL 4.5 core context";
    if (context) x->glXDestroyContext(window->display, context);
    // A borrowed window is left open for its Window to close.
    if (own) x11::CloseGlWindow(*own);
    return nullptr;
  }
  return std::make_unique<GlxContext>(window, std::move(own), context);
}

}  // namespace fx::platform::gfx
