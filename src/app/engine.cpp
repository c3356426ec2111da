/*
 * Builds an engine by binding each subsystem's context to the shared state, with callbacks that
 * turn one subsystem's event into another's work: audio data, frame and object constants and
 * materials become GPU uploads, and a cull change lands in the scene's object constants. The
 * constructor fills the command table, installs the run hooks and starts a null render device, so
 * commands can run before a real device exists. Starting any device resets the scene's cameras for
 * its aspect, and a reset restarts a null device at the old screen size.
 */
#include "app/engine.h"

#include "audio/playback.h"
#include "gpu/records.h"
#include "gpu/render_device.h"
#include "gpu/screen.h"
#include "program/fields.h"
#include "scene/frame_constants.h"

namespace fx {
namespace {

// The subsystems' part in a run.
const RunHooks kRunHooks = {
    .projectStart =
        [](Program& p) {
          // A new project starts with no materials, and with no saved count to roll back to.
          MaterialTable& materials = EngineOf(p).scene.materials;
          materials.materialCount = 0;
          materials.savedMaterialCount = 0;
        },
    .frameStart =
        [](Program& p, bool first) {
          MaterialTable& materials = EngineOf(p).scene.materials;
          // The first run of a frame step saves the count, and each later run cuts the table back
          // to it, so materials that a run defines are defined again rather than piling up across
          // the step's runs.
          if (first) {
            materials.savedMaterialCount = materials.materialCount;
          } else {
            materials.materialCount = materials.savedMaterialCount;
          }
        },
    .walkStart =
        [](Program& p) {
          // Each walk starts out drawing to the screen, with no music track chosen (-1) and no
          // post-mix.
          Engine& engine = EngineOf(p);
          engine.gpu.currentTarget = kScreenTarget;
          engine.audio.music.currentTrack = -1;
          engine.audio.music.postMix = 0;
        },
    .walkEnd = [](Program& p) { EndWalk(EngineOf(p)); },
    .call =
        [](Program& p) {
          Engine& engine = EngineOf(p);
          // The call's depthCamera field is read from the command at the cursor. The frame
          // constants are uploaded again so the called code sees the chosen camera, and the cull
          // and pixel-shader overrides are cleared for it.
          engine.scene.camera.useDepthCamera = Read(engine.interp.cursor, cmd::Call::depthCamera);
          UploadFrameConstants(engine.sceneContext);
          engine.gpu.overrides.cullOverride = 0;
          engine.gpu.overrides.pixelShaderMode = 0;
        },
    .ret = [](Program& p) { EngineOf(p).scene.camera.useDepthCamera = 0; },
};

}  // namespace

// The contexts are declared after the state they refer to, so each reference and lambda binds to a
// member that has already been built.
Engine::Engine()
    : audioContext{.program = *this, .interp = interp, .commands = commands, .timeline = timeline, .audio = audio,
                   .audioDataReady = [](Program& p, const AudioWave& image) { UploadAudioData(EngineOf(p).gpu, &image); }},
      gpuContext{.program = *this, .interp = interp, .gpu = gpu, .translations = translations,
                 .objectDepth = [](const Program& p) { return ObjectDepth(EngineOf(p).scene); },
                 .cullChanged =
                     [](Program& p, int code) {
                       // The code goes in the first lane and the other three are zeroed: code 2
                       // gives {2, 0, 0, 0}.
                       float* cull = EngineOf(p).scene.object.cull;
                       cull[0] = static_cast<float>(code);
                       cull[1] = cull[2] = cull[3] = 0.0f;
                     }},
      sceneContext{.program = *this, .interp = interp, .timeline = timeline, .scene = scene,
                   .screenAspect = gpu.screenAspect, .screenAspectInverse = gpu.screenAspectInverse,
                   .frameConstantsReady = [](Program& p, const uint8_t* image) { UploadFrameConstants(EngineOf(p).gpu, image); },
                   .objectConstantsReady = [](Program& p, const ObjectConstants& o) { UploadObjectConstants(EngineOf(p).gpu, &o); },
                   .materialDefined = [](Program& p) { EnsureMaterialBuffers(EngineOf(p).gpu); },
                   .materialReady = [](Program& p, const float* record) { UploadMaterial(EngineOf(p).gpu, record); }} {
  BuildCommandTable(commands, HandlerFor);
  hooks = kRunHooks;
  // Every engine can run every command: until a real device is started in its
  // place, draws go to a device that does nothing.
  StartRenderDevice(*this, {.kind = platform::gfx::DeviceKind::Null, .width = 1280, .height = 720});
}

Engine::~Engine() = default;

int StartRenderDevice(Engine& engine, const platform::gfx::DeviceDesc& desc) {
  const int result = StartRenderDevice(engine.gpuContext, desc);
  // The cameras are only reset when the device started (0), because their defaults depend on its
  // aspect.
  if (result == 0) SetCameraDefaults(engine.scene, engine.gpu.screenAspect);
  return result;
}

int StartRenderDevice(Engine& engine, std::unique_ptr<platform::gfx::GraphicsDevice> device,
                      const std::string& deviceError) {
  const int result = StartRenderDevice(engine.gpuContext, std::move(device), deviceError);
  if (result == 0) SetCameraDefaults(engine.scene, engine.gpu.screenAspect);
  return result;
}

void ResetEngine(Engine& engine) {
  ResetProgram(engine);
  ResetAudioState(engine.audio);
  engine.scene = SceneState{};
  // The old device's size is read before it is replaced. With no device at all, the size falls
  // back to 1280x720.
  const platform::gfx::GraphicsDevice* old = engine.gpu.render.device.get();
  const int width = old ? old->ScreenWidth() : 1280, height = old ? old->ScreenHeight() : 720;
  StartRenderDevice(engine, {.kind = platform::gfx::DeviceKind::Null, .width = width, .height = height});
}

}  // namespace fx
