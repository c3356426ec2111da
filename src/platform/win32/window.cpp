// The window layer on Windows: one Win32 window, its messages, the Escape key,
// the cursor and message boxes. Texts are UTF-8 inside fx and UTF-16 here.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/window.h"
#include "platform/win32/win32.h"

namespace fx::platform {
namespace {

// Reason for the last failed Window::Create, filled in by OpenWindow and returned by LastError.
std::string lastError;
constexpr wchar_t kClassName[] = L"fx";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Closing ends the player: the quit message, with exit code 0.
      PostQuitMessage(0);
      return 0;
    case WM_SETCURSOR:
      // Only over the client area and only after HideCursor set the property; over borders and
      // caption the class cursor stays.
      if (LOWORD(lParam) == HTCLIENT && GetPropW(window, L"fx.noCursor") != nullptr) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterWindowClass() {
  // A function-local static: the class is registered on the first call only, and that first
  // result, success or failure, is returned on every later call.
  static const bool registered = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.style = CS_OWNDC;  // OpenGL keeps one device context per window
    c.lpfnWndProc = WindowProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.hbrBackground = CreateSolidBrush(RGB(0, 0, 0));
    c.lpszClassName = kClassName;
    return RegisterClassExW(&c) != 0;
  }();
  return registered;
}

}  // namespace

namespace win32 {

// Two passes: the first asks for the UTF-16 length, the second converts into a string of exactly
// that length; empty input returns at once, as a zero length cannot be converted.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string SystemMessage(unsigned long code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the pointer
  // passed, hence the cast of &text; LocalFree releases it below.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  // Trailing newlines, returns and spaces the system text ends with are trimmed after conversion.
  if (n > 0 && text != nullptr) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), bytes, nullptr, nullptr);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  }
  if (text != nullptr) LocalFree(text);
  // An unknown code still gives text: code 12345 with no system message becomes "error 12345".
  return out.empty() ? "error " + std::to_string(code) : out;
}

HWND OpenWindow(const WindowDesc& desc, std::string& error) {
  // Sizes and the display's metrics in physical pixels.
  SetProcessDPIAware();
  // A failed registration is cached, so every later Create fails the same way.
  if (!RegisterWindowClass()) {
    error = "the window class cannot be registered: " + SystemMessage(GetLastError());
    return nullptr;
  }
  // A hidden window is never full screen, so it gets the overlapped style and the given size.
  const bool fullscreen = desc.fullscreen && !desc.hidden;
  // Full screen: a popup without caption or border over the primary display.
  DWORD style = fullscreen ? WS_POPUP : WS_OVERLAPPEDWINDOW;
  int width = desc.width, height = desc.height;
  if (fullscreen) {
    // Full screen ignores desc.width and desc.height and takes the primary display's size.
    width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  } else {
    RECT r{0, 0, width, height};
    // Grows the rectangle by caption and borders so that the client area, what gets drawn, is
    // width by height.
    AdjustWindowRect(&r, style, FALSE);
    width = r.right - r.left, height = r.bottom - r.top;
  }
  HWND window = CreateWindowExW(0, kClassName, Wide(desc.title).c_str(), style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                0, 0, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) {
    error = "the window cannot be created: " + SystemMessage(GetLastError());
    return nullptr;
  }
  if (!desc.hidden) {
    ShowWindow(window, fullscreen ? SW_SHOWMAXIMIZED : SW_SHOW);
    UpdateWindow(window);
  }
  return window;
}

}  // namespace win32

struct Window::Native {
  HWND window = nullptr;
};

Window::Window(std::unique_ptr<Native> native) : native_(std::move(native)) {}

void* Window::Handle() const { return native_->window; }

std::unique_ptr<Window> Window::Create(const WindowDesc& desc) {
  auto native = std::make_unique<Native>();
  // On failure native is discarded and lastError holds the reason.
  native->window = win32::OpenWindow(desc, lastError);
  if (native->window == nullptr) return nullptr;
  return std::unique_ptr<Window>(new Window(std::move(native)));
}

Window::~Window() { DestroyWindow(native_->window); }

bool Window::PumpMessages() {
  MSG message;
  // Drains the queue without waiting; WM_QUIT, posted by WindowProc on WM_CLOSE, is never
  // delivered to a window, so it is caught here before dispatch, and quitRequested_ stays set from
  // then on.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) quitRequested_ = true;
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) escapeSeen_ = true;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return quitRequested_;
}

bool Window::EscapePressed() {
  // Down now, or pressed since the last query: the low bit says the latter.
  const bool pressed = GetAsyncKeyState(VK_ESCAPE) != 0 || escapeSeen_;
  // Cleared on every query so a press that is no longer held is reported only once.
  escapeSeen_ = false;
  return pressed;
}

void Window::HideCursor() {
  // The property makes WindowProc keep the cursor hidden in the client area; ShowCursor lowers the
  // display counter and SetCursor hides it at once.
  SetPropW(native_->window, L"fx.noCursor", reinterpret_cast<HANDLE>(1));
  ShowCursor(FALSE);
  SetCursor(nullptr);
}

void Window::SetTitle(const char* title) { SetWindowTextW(native_->window, win32::Wide(title).c_str()); }

void Window::DrawableSize(int& width, int& height) const {
  RECT r{};
  GetClientRect(native_->window, &r);
  width = r.right - r.left, height = r.bottom - r.top;
}

bool ShowMessage(Window* owner, const std::string& text, const std::string& caption) {
  // Written and flushed before the box, so the text reaches standard error even if the box cannot
  // be shown.
  std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
  std::fflush(stderr);
  HWND parent = owner != nullptr ? static_cast<HWND>(owner->Handle()) : nullptr;
  const std::wstring wideCaption = win32::Wide(caption);
  // An empty caption passes null, which gives the system's default title; MessageBoxW returns 0
  // only on failure.
  return MessageBoxW(parent, win32::Wide(text).c_str(), caption.empty() ? nullptr : wideCaption.c_str(),
                     MB_OK | MB_SETFOREGROUND) != 0;
}

std::string LastError() { return lastError; }

}  // namespace fx::platform
