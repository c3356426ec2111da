/*
 * Picks the OpenGL or null device from desc.kind; the recording kind, or any other, gives null and
 * sets *error when error is given.
 */
#include "platform/gfx/device.h"

namespace fx::platform::gfx {

std::unique_ptr<GraphicsDevice> CreateGraphicsDevice(const DeviceDesc& desc, std::string* error) {
  switch (desc.kind) {
    case DeviceKind::OpenGL: return CreateGlDevice(desc, error);
    case DeviceKind::Null: return CreateNullDevice(desc.width, desc.height);
    case DeviceKind::Recording: break;  // the tests' support library makes these
  }
  if (error) *error = "no such device";
  return nullptr;
}

}  // namespace fx::platform::gfx
