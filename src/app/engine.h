// The engine: every piece of mutable state of a running project, gathered in
// one object. The program's walk calls the handlers the app registers; each
// subsystem's handlers see the engine through their own context. A test
// builds a fresh one; a tool can run two side by side.
#pragma once

#include <memory>
#include <string>

#include "audio/audio_context.h"
#include "gpu/gpu_context.h"
#include "platform/gfx/device.h"
#include "program/program.h"
#include "scene/scene_context.h"

namespace fx {

struct Engine : Program {
  Engine();
  ~Engine();

  AudioState audio;
  GpuState gpu;
  TranslationCache translations;
  SceneState scene;
  // Starts draw only the picture they present: of the first frame step's four
  // runs the three unseen ones draw just the set-up. Faster, but a picture that
  // feeds on the last one starts from one drawing instead of four.
  bool quickStarts = false;

  // The views the handlers of each subsystem take, over the state above.
  AudioContext audioContext;
  GpuContext gpuContext;
  SceneContext sceneContext;

  operator AudioContext&() { return audioContext; }
  operator const AudioContext&() const { return audioContext; }
  operator GpuContext&() { return gpuContext; }
  operator const GpuContext&() const { return gpuContext; }
  operator SceneContext&() { return sceneContext; }
  operator const SceneContext&() const { return sceneContext; }
};

// The engine a program belongs to: every Program the handlers and hooks see is one.
inline Engine& EngineOf(Program& program) { return static_cast<Engine&>(program); }
inline const Engine& EngineOf(const Program& program) { return static_cast<const Engine&>(program); }

// Starts the render device (gpu) and sets the scene's default cameras for its
// screen. Returns 0 when the device and the back buffer exist, 1 otherwise.
int StartRenderDevice(Engine& engine, const platform::gfx::DeviceDesc& desc);
int StartRenderDevice(Engine& engine, std::unique_ptr<platform::gfx::GraphicsDevice> device,
                      const std::string& deviceError = {});

// Returns an engine to the state of a fresh one on a fresh null device, keeping
// its large buffers (zeroing only what was written) and its compiled shader
// texts: much cheaper than a new engine, for running many projects in turn.
void ResetEngine(Engine& engine);

// The handler the app registers for an opcode (null for unassigned ones).
Handler HandlerFor(uint8_t opcode);

}  // namespace fx
