// The null device: keeps handles, descriptions and bindings, draws nothing.
#include <cstring>

#include "platform/gfx/device_base.h"

namespace fx::platform::gfx {
namespace {

class NullDevice final : public DeviceBase {
 public:
  NullDevice(int width, int height) : DeviceBase(width, height) { CreateBackBuffer(); }
  DeviceKind Kind() const override { return DeviceKind::Null; }

 protected:
  // Zero-fills one slice of the given mip: each side is the base size shifted right by mip, never
  // below 1, at 16 bytes per texel for Float32 reads and 4 otherwise. For example, 1280x720 at mip
  // 2 gives 320x180 texels. Ids count from 1.
  bool OnReadTexture(uint32_t id, int mip, int slice, ReadType type, void* out) override {
    const TextureDesc& t = textures[id - 1];
    size_t texels = size_t(std::max(1, t.width >> mip)) * size_t(std::max(1, t.height >> mip));
    std::memset(out, 0, texels * (type == ReadType::Float32 ? 16 : 4));
    return true;
  }
};

}  // namespace

std::unique_ptr<GraphicsDevice> CreateNullDevice(int width, int height) {
  // A width or height of zero or less falls back to 1280 or 720.
  return std::make_unique<NullDevice>(width > 0 ? width : 1280, height > 0 ? height : 720);
}

}  // namespace fx::platform::gfx
