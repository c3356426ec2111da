#include "gpu/screen.h"

#include "gpu/render_device.h"
#include "program/engine.h"

namespace fx {

void SelectScreen(Engine& engine) {
  engine.gpu.currentTarget = kScreenTarget;
  RenderDevice& r = engine.gpu.render;
  if (!r.device) return;
  SetFullScreenViewport(engine);
  r.device->SetRenderTargets(1, &r.backBufferView, r.mainDepthView);
}

void ClearMainDepth(Engine& engine) {
  RenderDevice& r = engine.gpu.render;
  if (r.device && r.mainDepthView) r.device->ClearDepth(r.mainDepthView, 1.0f);
}

void PresentFrame(Engine& engine) {
  if (engine.gpu.render.device) engine.gpu.render.device->Present();
}

}  // namespace fx
