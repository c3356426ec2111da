/*
 * Loads Xlib, and then GLX, into one process-wide function table, guarded by one mutex. LoadX11
 * opens libX11 and fills each Xlib entry of the table. LoadGlx first requires LoadX11, then does
 * the same for libGL. Either loader records its first failure as a lasting message, so later calls
 * return that message without trying again. On success both return the same table; on failure they
 * return null.
 */
#include "platform/x11/x11_api.h"

#include <dlfcn.h>

#include <mutex>

namespace fx::platform::x11 {
namespace {

// The process-wide table: the libraries stay loaded for the life of the process.
Api api;
bool x11Loaded = false, glxLoaded = false;
std::string x11Error, glxError;
std::mutex loading;

template <typename F>
bool Resolve(void* library, const char* name, F& slot, std::string& missing) {
  // The global scope is searched first, so a library preloaded into the process supplies the
  // symbol; the opened library's handle is the fallback.
  void* symbol = dlsym(RTLD_DEFAULT, name);
  if (symbol == nullptr) symbol = dlsym(library, name);
  slot = reinterpret_cast<F>(symbol);
  // Missing names accumulate comma-separated, e.g. "XFlush, XSync", so one message names every
  // absent entry point.
  if (symbol == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(name);
  return symbol != nullptr;
}

}  // namespace

const Api* LoadX11(std::string* error) {
  std::lock_guard<std::mutex> lock(loading);
  // A recorded error blocks any retry.
  if (!x11Loaded && x11Error.empty()) {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
      x11Error = std::string("the X11 client library is not there (") + dlerror() + ")";
    } else {
      std::string missing;
// Each row expands to one Resolve into the Api member of the same name. Every row is tried even
// after a miss.
#define FX_X11_RESOLVE(result, name, params) Resolve(library, #name, api.name, missing);
      FX_X11_FUNCTIONS(FX_X11_RESOLVE)
#undef FX_X11_RESOLVE
      if (missing.empty())
        x11Loaded = true;
      else
        x11Error = "the X11 client library lacks " + missing;
    }
  }
  // *error is written only on failure and is left untouched on success.
  if (!x11Loaded && error) *error = x11Error;
  return x11Loaded ? &api : nullptr;
}

const Api* LoadGlx(std::string* error) {
  // Without Xlib there is no GLX; *error then already holds the Xlib reason.
  if (LoadX11(error) == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(loading);
  if (!glxLoaded && glxError.empty()) {
    void* library = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
      glxError = std::string("no OpenGL driver (") + dlerror() + ")";
    } else {
      std::string missing;
#define FX_GLX_RESOLVE(result, name, params) Resolve(library, #name, api.name, missing);
      FX_GLX_FUNCTIONS(FX_GLX_RESOLVE)
#undef FX_GLX_RESOLVE
      if (missing.empty())
        glxLoaded = true;
      else
        glxError = "the OpenGL driver lacks " + missing;
    }
  }
  if (!glxLoaded && error) *error = glxError;
  return glxLoaded ? &api : nullptr;
}

}  // namespace fx::platform::x11
