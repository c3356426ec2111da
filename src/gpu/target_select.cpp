// Where draws go: target selection, the screen, clears, mips and target lists.
#include <cmath>

#include "gpu/commands.h"
#include "gpu/render_device.h"
#include "gpu/screen.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "gpu/gpu_context.h"

namespace fx {

using namespace platform::gfx;

void TargetSelectCommand(GpuContext& engine) {
  GpuState& gpu = engine.gpu;
  // The chosen target and mip stay in GpuState, where Clear, MipGenerate, TargetListSelect and the
  // copy views read them.
  const uint8_t n = Read(engine.interp.cursor, cmd::TargetSelect::target), m = Read(engine.interp.cursor, cmd::TargetSelect::mip);
  RenderTarget& t = gpu.targets[n];
  t.currentMip = m;
  gpu.currentTarget = n;
  GraphicsDevice& device = *gpu.render.device;
  // A level past the view table (a target without views) binds nothing.
  static const RenderTargetViewId kNoViews[kCubeFaces] = {};
  const RenderTargetViewId* views = m < kMaxTargetMips ? t.renderViews[m] : kNoViews;
  // A cube target binds the six face views of level m at once, with no depth; any other target
  // binds its single view of that level with the depth view of the same level.
  if (t.cubeFlag == 1) {
    device.SetRenderTargets(kCubeFaces, views, {});
  } else {
    device.SetRenderTargets(1, &views[0], m < kMaxTargetMips ? t.depthViews[m] : DepthViewId{});
  }
  // The viewport shrinks with the level: a 512-wide target at mip 2 gets 512 * 2^-2 = 128.
  const double f = std::ldexp(1.0, -static_cast<int>(m));  // 1 / 2^m
  Viewport v;
  v.width = static_cast<float>(t.width * f);
  v.height = static_cast<float>(t.height * f);
  device.SetViewport(v);
}

void ScreenSelectCommand(GpuContext& engine) { SelectScreen(engine); }

void ClearCommand(GpuContext& engine) {
  GpuState& gpu = engine.gpu;
  const uint8_t* cmd = engine.interp.cursor;
  const bool colour = Read(cmd, cmd::Clear::colour) != 0, depth = Read(cmd, cmd::Clear::depth) != 0;
  float rgba[4];
  constexpr Field<uint8_t> kColour[4] = {cmd::Clear::red, cmd::Clear::green, cmd::Clear::blue, cmd::Clear::alpha};
  // Each channel byte maps onto 0..1, so 255 gives 1.0 and 128 about 0.502.
  for (int i = 0; i < 4; ++i) rgba[i] = static_cast<float>(Read(cmd, kColour[i]) * (1.0 / 255.0));
  GraphicsDevice& device = *gpu.render.device;
  RenderTargetViewId colourView = gpu.render.backBufferView;
  DepthViewId depthView = gpu.render.mainDepthView;
  // Off the screen, the current target's face-0 view and its depth view at the current mip are the
  // ones cleared.
  if (gpu.currentTarget != kScreenTarget) {
    const RenderTarget& t = gpu.targets[gpu.currentTarget];
    const bool views = t.currentMip < kMaxTargetMips;
    colourView = views ? t.renderViews[t.currentMip][0] : RenderTargetViewId{};
    depthView = views ? t.depthViews[t.currentMip] : DepthViewId{};
  }
  // A null view is skipped, so a target made without views clears nothing; depth is reset to 1.0.
  if (colour && colourView) device.ClearRenderTarget(colourView, rgba);
  if (depth && depthView) device.ClearDepth(depthView, 1.0f);
}

void MipGenerateCommand(GpuContext& engine) {
  GpuState& gpu = engine.gpu;
  // The screen has no mip chain here, and nothing is generated when DrawsPictures says no.
  if (gpu.currentTarget == kScreenTarget || !DrawsPictures(engine)) return;
  gpu.render.device->GenerateMips(gpu.targets[gpu.currentTarget].colourView);
}

void TargetListCommand(GpuContext& engine) {
  // The list starts empty each time, so only the TargetListAdd children run below fill it, in
  // order.
  engine.gpu.targetList.count = 0;
  RunChildren(engine);
}

void TargetListAddCommand(GpuContext& engine) {
  GpuState& gpu = engine.gpu;
  TargetList& list = gpu.targetList;
  if (list.count >= kMaxColourOutputs) return;  // the load-time check refuses such projects
  RenderTarget& t = gpu.targets[Read(engine.interp.cursor, cmd::TargetListAdd::target)];
  // One view of mip 0 per target, made the first time the target is listed.
  if (!t.listView && t.colourTexture) t.listView = gpu.render.device->CreateRenderTargetView(t.colourTexture, {});
  // Entries take output slots in the order they were added.
  list.views[list.count++] = t.listView;
}

void TargetListSelectCommand(GpuContext& engine) {
  GpuState& gpu = engine.gpu;
  // Depth comes from mip 0 of the current target, or the main depth buffer on the screen; the
  // current mip is not consulted.
  const DepthViewId depth =
      gpu.currentTarget == kScreenTarget ? gpu.render.mainDepthView : gpu.targets[gpu.currentTarget].depthViews[0];
  gpu.render.device->SetRenderTargets(gpu.targetList.count, gpu.targetList.views, depth);
}

}  // namespace fx
