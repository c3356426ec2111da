/*
 * Restarts play of a project at a frame, keeping the window, the device, the voice and the
 * device's objects. Start and Seek both go through ResetEngine. It stops the voice and turns the
 * current targets into spares keyed by their declaration bytes. It hands those spares back to the
 * same declarations in the new project and resets all other state as a fresh engine has it, while
 * keeping the device buffers and routing compiles through the player's shader cache. Then it
 * restores the device bindings and loads the project, and the clock and audio start again. While
 * paused, the shown frame is startFrame_.
 */
#include "app/live_player.h"

#include <algorithm>
#include <cstring>

#include "app/player.h"
#include "app/timeline.h"
#include "audio/playback.h"
#include "gpu/render_device.h"
#include "platform/audio_voice.h"
#include "app/engine.h"
#include "program/schema.h"

namespace fx {
namespace {

// The TargetDef commands of a validated stream, in stream order.
std::vector<const uint8_t*> TargetDefs(std::span<const uint8_t> project) {
  std::vector<const uint8_t*> out;
  // Steps from command to command by each opcode's described size and stops at End or at the end
  // of the data. Only a validated stream guarantees that these sizes land on command boundaries.
  for (size_t at = 0; at < project.size() && project[at] != kEnd;) {
    if (project[at] == kTargetDef) out.push_back(project.data() + at);
    at += static_cast<size_t>(Describe(project[at]).size);
  }
  return out;
}

}  // namespace

LivePlayer::LivePlayer(Engine& engine) : engine_(engine) {}

void LivePlayer::Start(std::span<const uint8_t> project, int32_t frame) {
  startFrame_ = std::max(frame, 0);
  ResetEngine(project);
  // A paused player backdates the last frame by one interval, so the next FrameStep finds a frame
  // due at once and draws it. The voice it started is then stopped to keep the pause silent.
  if (!paused_) return;
  // Show the frame: the first frame step, due at once, draws it and starts the
  // sound, which stops again.
  engine_.timeline.lastFrameMs = ClockMs(engine_) - kFrameIntervalMs;
  FrameStep(engine_);
  if (engine_.audio.voice != nullptr) engine_.audio.voice->Stop();
}

// Passing project_ itself makes ResetEngine skip the copy and only jump.
void LivePlayer::Seek(int32_t frame) { Start(project_, frame); }

bool LivePlayer::Step() { return !paused_ && FrameStep(engine_); }

void LivePlayer::SetPaused(bool paused) {
  if (paused == paused_) return;
  if (paused) {
    // The shown frame is kept so that resuming (Seek(startFrame_)) starts over exactly there.
    startFrame_ = Frame();
    paused_ = true;
    if (engine_.audio.voice != nullptr) engine_.audio.voice->Stop();
    return;
  }
  paused_ = false;
  Seek(startFrame_);
}

int32_t LivePlayer::Frame() const {
  const TimelineClock& t = engine_.timeline;
  // Before audio starts, the start frame is shown. After it starts, the floor position is clamped
  // up to the start, since the first run sits just below it.
  if (paused_ || !t.audioStarted) return startFrame_;
  // The run right after playback start sits a fraction of a frame below the start.
  return std::max(t.floorPosition, startFrame_);
}

void LivePlayer::ResetEngine(std::span<const uint8_t> project) {
  Engine& e = engine_;
  platform::AudioVoice* voice = e.audio.voice;
  if (voice != nullptr) {
    voice->Stop();
    voice->Flush();
  }

  // Targets of the version playing become spares, found again by their declaration.
  const std::vector<const uint8_t*> oldDefs = TargetDefs(project_);
  // The n-th TargetDef owns target slot n. Only slots holding a colour texture are kept, keyed by
  // the 36 bytes after the opcode.
  for (size_t n = 0; n < oldDefs.size() && n < static_cast<size_t>(kMaxTargets); ++n) {
    if (!e.gpu.targets[n].colourTexture) continue;
    KeptTarget kept;
    std::memcpy(kept.key.data(), oldDefs[n] + 1, kept.key.size());
    kept.target = e.gpu.targets[n];
    spareTargets_.push_back(kept);
  }
  const std::vector<const uint8_t*> newDefs = TargetDefs(project);
  // Every slot is cleared. Slot n takes the first spare whose key matches the n-th new
  // declaration, and that spare is erased so it is never given twice. Spares that match nothing
  // wait for a later version.
  for (int n = 0; n < kMaxTargets; ++n) {
    RenderTarget& t = e.gpu.targets[n];
    t = RenderTarget{};
    if (static_cast<size_t>(n) >= newDefs.size()) continue;
    auto same = std::find_if(spareTargets_.begin(), spareTargets_.end(), [&](const KeptTarget& k) {
      return std::memcmp(k.key.data(), newDefs[n] + 1, k.key.size()) == 0;
    });
    if (same == spareTargets_.end()) continue;
    t = same->target;
    t.currentMip = 0;
    spareTargets_.erase(same);
  }

  // Everything else as a fresh engine has it; the device's objects stay.
  GpuState& gpu = e.gpu;
  // The error sink survives the table reset, and compiles go to the player's cache, so an
  // unchanged text is not compiled again.
  const ShaderErrorSink sink = gpu.shaders.errorSink;
  gpu.shaders = ShaderTable{};
  gpu.shaders.errorSink = sink;
  gpu.shaderCache = &shaders_;
  gpu.targetList = TargetList{};
  // The device's buffers are carried over into a fresh draw state, so none of them is made again.
  DrawState draw;
  draw.passParametersBuffer = gpu.draw.passParametersBuffer;
  draw.gridConstantsBuffer = gpu.draw.gridConstantsBuffer;
  draw.objectConstantsBuffer = gpu.draw.objectConstantsBuffer;
  draw.materialBufferVS = gpu.draw.materialBufferVS;
  draw.materialBufferPS = gpu.draw.materialBufferPS;
  draw.audioDataBuffer = gpu.draw.audioDataBuffer;
  gpu.draw = draw;
  gpu.overrides = PassOverrides{};
  RestoreBindings();

  // The voice pointer is kept, because the voice outlives every reload.
  e.audio = AudioState();
  e.audio.voice = voice;
  e.interp = Interpreter{};
  e.timeline = TimelineClock{};
  e.scene = SceneState{};
  SetCameraDefaults(e.scene, gpu.screenAspect);

  // The copy happens only after oldDefs has been used, since those pointers point into project_
  // and the assign would invalidate them. It is skipped when the span is project_ itself.
  if (project.data() != project_.data()) project_.assign(project.begin(), project.end());
  LoadProject(e, project_);
  // An example: with startFrame_ 120 and startAsPlayed_ set, the base is 120 plus
  // StartInside(120); otherwise it is exactly 120.
  e.timeline.basePosition = startFrame_ + (startAsPlayed_ ? StartInside(startFrame_) : 0.0);
  StartClock(e);
  StartAudioOutput(e);
}

// The device's bindings as a device that was just started has them.
void LivePlayer::RestoreBindings() {
  using namespace platform::gfx;
  GpuState& gpu = engine_.gpu;
  RenderDevice& r = gpu.render;
  GraphicsDevice& device = *r.device;
  // Every shader, constant buffer, view and sampler slot of both stages is emptied. After that
  // come blend factor 1 with a full mask, the default depth state, raster state 0, and the back
  // buffer with the main depth view as the render target.
  for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel}) {
    device.SetShader(stage, {});
    for (int i = 0; i < kMaxConstantBuffers; ++i) device.SetConstantBuffer(stage, i, {});
    for (int i = 0; i < kMaxShaderViews; ++i) device.SetShaderView(stage, i, {});
    for (int i = 0; i < kMaxSamplers; ++i) device.SetSampler(stage, i, {});
  }
  const float factor[4] = {1, 1, 1, 1};
  device.SetBlendState({}, factor, 0xFFFFFFFF);
  device.SetDepthState({}, 0);
  device.SetRasterState(r.rasterStates[0]);
  gpu.currentTarget = kScreenTarget;
  SetFullScreenViewport(engine_);
  device.SetRenderTargets(1, &r.backBufferView, r.mainDepthView);
}

}  // namespace fx
