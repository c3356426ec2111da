// The engine: every piece of mutable state of a running project, gathered in
// one object that each handler receives. A test builds a fresh one; a tool can
// run two side by side.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "app/timeline.h"
#include "audio/audio_state.h"
#include "gpu/gpu_state.h"
#include "program/command_table.h"
#include "program/interpreter.h"
#include "scene/scene_state.h"

namespace fx {

namespace platform {
class TickSource;
}

constexpr int64_t kProjectBufferSize = 25'000'000;

struct Engine {
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  CommandTable commands;
  std::unique_ptr<uint8_t[]> projectBuffer;  // kProjectBufferSize bytes, zero beyond the project
  Interpreter interp;
  TimelineClock timeline;
  AudioState audio;
  GpuState gpu;
  SceneState scene;

  platform::TickSource* ticks = nullptr;  // the clock's counter; not owned

  uint8_t* ProjectStart() { return projectBuffer.get(); }
  const uint8_t* ProjectEnd() const { return projectBuffer.get() + kProjectBufferSize; }
};

// Copies a project into the zero-filled project buffer and points the walk at its
// first byte. The caller validates first: a project must fit with its end marker.
void LoadProject(Engine& engine, std::span<const uint8_t> project);

}  // namespace fx
