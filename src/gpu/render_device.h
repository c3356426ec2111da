// The render device: the graphics device, its back buffer and main depth buffer,
// and the fixed state tables that commands select by index.
#pragma once

#include <memory>
#include <string>

#include "platform/gfx/device.h"

namespace fx {

struct GpuContext;

// Creates the device and everything that lives with it. Returns 0 when the
// device and the back buffer exist, 1 otherwise (after its own message). Later
// failures are reported by message or window title and start-up goes on.
int StartRenderDevice(GpuContext& engine, const platform::gfx::DeviceDesc& desc);
// The same on a device made elsewhere (null: the device could not be made).
int StartRenderDevice(GpuContext& engine, std::unique_ptr<platform::gfx::GraphicsDevice> device,
                      const std::string& deviceError = {});

// The state descriptions of each table index.
platform::gfx::RasterDesc RasterStateDesc(int index);
platform::gfx::BlendDesc BlendStateDesc(int index);
platform::gfx::DepthStencilDesc DepthStateDesc(int index);
platform::gfx::SamplerDesc SamplerStateDesc(int index);

void SetFullScreenViewport(GpuContext& engine);

}  // namespace fx
