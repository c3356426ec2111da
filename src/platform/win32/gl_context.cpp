// OpenGL 4.5 core contexts through WGL on the layer's windows. A context with
// attributes needs wglCreateContextAttribsARB, which only a current context can
// look up: a plain context is made first, on a hidden window of its own.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/gfx/gl_context.h"
#include "platform/win32/win32.h"

namespace fx::platform::gfx {
namespace {

constexpr int kContextMajorVersion = 0x2091;  // WGL_CONTEXT_MAJOR_VERSION_ARB
constexpr int kContextMinorVersion = 0x2092;  // WGL_CONTEXT_MINOR_VERSION_ARB
constexpr int kContextProfileMask = 0x9126;   // WGL_CONTEXT_PROFILE_MASK_ARB
constexpr int kContextCoreProfile = 0x0001;   // WGL_CONTEXT_CORE_PROFILE_BIT_ARB
using CreateContextAttribs = HGLRC(WINAPI*)(HDC, HGLRC, const int*);
using SwapIntervalExt = BOOL(WINAPI*)(int);

// Double-buffered RGBA without depth: the device draws into targets of its own.
bool SetPixelFormatOf(HDC dc) {
  // A request: ChoosePixelFormat returns the closest format the driver has, which may differ from
  // these values.
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  want.iPixelType = PFD_TYPE_RGBA;
  want.cColorBits = 24;
  want.cAlphaBits = 8;
  want.iLayerType = PFD_MAIN_PLANE;
  const int format = ChoosePixelFormat(dc, &want);
  if (format == 0) return false;
  PIXELFORMATDESCRIPTOR chosen{};
  // chosen is filled with the format actually picked, so SetPixelFormat gets that format's
  // description, not the request.
  DescribePixelFormat(dc, format, sizeof chosen, &chosen);
  return SetPixelFormat(dc, format, &chosen) != FALSE;
}

void* GetProc(const char* name) {
  // wglGetProcAddress knows the driver's functions; OpenGL 1.1's are exports of opengl32.dll.
  void* p = reinterpret_cast<void*>(wglGetProcAddress(name));
  // Some drivers return these small values or -1 instead of null for a name they do not know, so
  // each counts as not found.
  const auto bad = reinterpret_cast<intptr_t>(p);
  if (bad == 0 || bad == 1 || bad == 2 || bad == 3 || bad == -1) {
    // Loaded once per process on the first miss and kept, so later lookups reuse the handle.
    static const HMODULE opengl = LoadLibraryW(L"opengl32.dll");
    p = opengl ? reinterpret_cast<void*>(GetProcAddress(opengl, name)) : nullptr;
  }
  return p;
}

// Owns the device context from GetDC and the rendering context, and the window only when
// CreateGlContext made it.
class WglContext final : public GlContext {
 public:
  WglContext(HWND window, bool ownWindow, HDC dc, HGLRC context)
      : window_(window), ownWindow_(ownWindow), dc_(dc), context_(context) {}
  ~WglContext() override {
    // The context is released from this thread before it is deleted, then the device context is
    // released before its window can go.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context_);
    ReleaseDC(window_, dc_);
    if (ownWindow_) DestroyWindow(window_);
  }
  GlProcLookup Lookup() const override { return &GetProc; }
  void MakeCurrent() override { wglMakeCurrent(dc_, context_); }
  void Swap() override { SwapBuffers(dc_); }
  void SetSwapInterval(int interval) override {
    // Looked up on each call; when the driver lacks the extension the interval is left as it was.
    if (auto set = reinterpret_cast<SwapIntervalExt>(GetProc("wglSwapIntervalEXT"))) set(interval);
  }
  void DrawableSize(int& width, int& height) override {
    RECT r{};
    GetClientRect(window_, &r);
    width = r.right - r.left, height = r.bottom - r.top;
  }

 private:
  HWND window_;
  bool ownWindow_;
  HDC dc_;
  HGLRC context_;
};

// wglCreateContextAttribsARB, looked up through a plain context on a hidden window.
CreateContextAttribs FindCreateContextAttribs(std::string& error) {
  // Only a success is kept: after a failure create is still null, so the next call tries again
  // with a new hidden window.
  static CreateContextAttribs create = nullptr;
  if (create != nullptr) return create;
  // A window of its own, because setting a pixel format here would bind it to whatever window was
  // passed in.
  HWND window = win32::OpenWindow({.title = "fx", .fullscreen = false, .width = 16, .height = 16, .hidden = true}, error);
  if (window == nullptr) return nullptr;
  HDC dc = GetDC(window);
  HGLRC plain = SetPixelFormatOf(dc) ? wglCreateContext(dc) : nullptr;
  if (plain != nullptr && wglMakeCurrent(dc, plain)) {
    create = reinterpret_cast<CreateContextAttribs>(GetProc("wglCreateContextAttribsARB"));
    // The function pointer stays usable after the plain context stops being current and is
    // deleted.
    wglMakeCurrent(nullptr, nullptr);
  }
  if (plain != nullptr) wglDeleteContext(plain);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  // Every failure above, a missing window excepted, leaves create null and ends with this one
  // message.
  if (create == nullptr) error = "OpenGL context not created: the driver gives no OpenGL 4.5 core context";
  return create;
}

}  // namespace

std::unique_ptr<GlContext> CreateGlContext(void* target, std::string* error) {
  std::string ignored;
  // error may be null; messages then go into a local string and are dropped.
  if (!error) error = &ignored;
  CreateContextAttribs create = FindCreateContextAttribs(*error);
  if (create == nullptr) return nullptr;
  HWND window = static_cast<HWND>(target);
  const bool ownWindow = window == nullptr;
  if (ownWindow) {
    window = win32::OpenWindow({.title = "fx", .fullscreen = false, .width = 64, .height = 64, .hidden = true}, *error);
    if (window == nullptr) return nullptr;
  }
  HDC dc = GetDC(window);
  // Name-value pairs ending with 0: version 4.5, core profile.
  const int attributes[] = {kContextMajorVersion, 4, kContextMinorVersion, 5,
                            kContextProfileMask, kContextCoreProfile, 0};
  // No share context: the new context shares objects with none.
  HGLRC context = SetPixelFormatOf(dc) ? create(dc, nullptr, attributes) : nullptr;
  // Failure undoes in reverse order what was made: the context, the device context, and a window
  // this call opened.
  if (context == nullptr || !wglMakeCurrent(dc, context)) {
    *error = "OpenGL context not created: the driver gives no OpenGL 4.5 core context";
    if (context) wglDeleteContext(context);
    ReleaseDC(window, dc);
    if (ownWindow) DestroyWindow(window);
    return nullptr;
  }
  // The context is current on return, as in the SDL version.
  return std::make_unique<WglContext>(window, ownWindow, dc, context);
}

}  // namespace fx::platform::gfx
