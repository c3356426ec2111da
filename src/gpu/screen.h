// The screen: selecting the back buffer, clearing its depth and presenting.
#pragma once

namespace fx {

struct GpuContext;

// Makes the back buffer with the main depth buffer the only render target.
void SelectScreen(GpuContext& engine);
void ClearMainDepth(GpuContext& engine);
void PresentFrame(GpuContext& engine);

}  // namespace fx
