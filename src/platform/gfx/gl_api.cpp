/*
 * Holds the GL entry-point table and fills it at run time, rejecting a context that lacks any
 * listed function or reports a version below 4.5.
 */
#include "platform/gfx/gl_api.h"

#include <cstring>

namespace fx::platform::gfx {
namespace gl {
#define FX_GL_DEFINE(type, name) type name = nullptr;
FX_GL_FUNCTIONS(FX_GL_DEFINE)
#undef FX_GL_DEFINE
}  // namespace gl

bool LoadGl(GlProcLookup lookup, std::string* error) {
  std::string missing;
#define FX_GL_LOAD(type, name)                                          \
  gl::name = reinterpret_cast<type>(lookup(#name));                     \
  if (gl::name == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(#name);
  // Every entry is tried before failing, so the message names each missing one, comma-separated.
  FX_GL_FUNCTIONS(FX_GL_LOAD)
#undef FX_GL_LOAD
  if (!missing.empty()) {
    if (error) *error = "OpenGL 4.5 is not available (the driver lacks " + missing + ")";
    return false;
  }
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // 4.5 gives 45 and passes; 4.3 gives 43 and fails.
  if (major * 10 + minor < 45) {
    if (error) *error = "OpenGL 4.5 is not available (the driver gives " + std::to_string(major) + "." +
                        std::to_string(minor) + ")";
    return false;
  }
  return true;
}

bool HasGlExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  // Walks the indexed extension list on every call.
  for (GLint i = 0; i < count; ++i) {
    const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (extension != nullptr && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}

}  // namespace fx::platform::gfx
