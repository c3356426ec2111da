#include "platform/gfx/device.h"

#include "platform/gfx/recording_device.h"

namespace fx::platform::gfx {

std::unique_ptr<GraphicsDevice> CreateGraphicsDevice(const DeviceDesc& desc, std::string* error) {
  switch (desc.kind) {
    case DeviceKind::OpenGL: return CreateGlDevice(desc, error);
    case DeviceKind::Null: return CreateNullDevice(desc.width, desc.height);
    case DeviceKind::Recording:
      return std::make_unique<RecordingDevice>(CreateNullDevice(desc.width, desc.height));
  }
  return nullptr;
}

}  // namespace fx::platform::gfx
