/*
 * Switches drawing back to the screen, clears the main depth buffer and presents. It also tracks,
 * as a stack of bits in picturelessRuns, whether the current run draws pictures.
 */
#include "gpu/screen.h"

#include "gpu/render_device.h"
#include "gpu/gpu_context.h"

namespace fx {

void SelectScreen(GpuContext& engine) {
  engine.gpu.currentTarget = kScreenTarget;
  RenderDevice& r = engine.gpu.render;
  SetFullScreenViewport(engine);
  r.device->SetRenderTargets(1, &r.backBufferView, r.mainDepthView);
}

void EndWalk(GpuContext& engine) {
  // Shifting out the low bit makes the next bit the current run's.
  engine.gpu.picturelessRuns >>= 1;
  SelectScreen(engine);
}

bool DrawsPictures(const GpuContext& engine) {
  return (engine.gpu.picturelessRuns & 1) == 0 || engine.interp.walkStart == engine.ProjectStart();
}

void ClearMainDepth(GpuContext& engine) {
  RenderDevice& r = engine.gpu.render;
  if (r.mainDepthView) r.device->ClearDepth(r.mainDepthView, 1.0f);
}

void PresentFrame(GpuContext& engine) {
  engine.gpu.render.device->Present();
}

}  // namespace fx
