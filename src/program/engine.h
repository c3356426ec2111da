// The engine: every piece of mutable state of a running project, gathered in
// one object that each handler receives. A test builds a fresh one; a tool can
// run two side by side.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/timeline.h"
#include "audio/audio_state.h"
#include "gpu/gpu_state.h"
#include "program/command_table.h"
#include "program/interpreter.h"
#include "program/zeroed_buffer.h"
#include "scene/scene_state.h"

namespace fx {

namespace platform {
class TickSource;
class Window;
}

constexpr int64_t kProjectBufferSize = 25'000'000;

struct Engine {
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  CommandTable commands;
  ZeroedBuffer<uint8_t> projectBuffer;  // kProjectBufferSize bytes, zero beyond the project
  int64_t projectBytes = 0;             // bytes copied in by the last LoadProject
  Interpreter interp;
  TimelineClock timeline;
  AudioState audio;
  GpuState gpu;
  TranslationCache translations;
  SceneState scene;

  platform::TickSource* ticks = nullptr;  // the clock's counter; not owned
  platform::Window* window = nullptr;     // null when rendering offscreen; not owned
  std::string windowTitle = "fx";         // the title the commands last set

  uint8_t* ProjectStart() { return projectBuffer.get(); }
  const uint8_t* ProjectEnd() const { return projectBuffer.get() + kProjectBufferSize; }
};

// A blocking notice owned by the window; on standard error when there is none.
void Notify(Engine& engine, const std::string& text, const std::string& caption);
// Replaces the window's title text (no caption bar shows it).
void SetTitle(Engine& engine, const std::string& title);

// Copies a project into the zero-filled project buffer (unless it was decompressed
// there already) and points the walk at its first byte. The caller validates first:
// a project must fit with its end marker.
void LoadProject(Engine& engine, std::span<const uint8_t> project);

// Returns an engine to the state of a fresh one on a fresh null device, keeping
// its large buffers (zeroing only what was written) and its compiled shader
// texts: much cheaper than a new engine, for running many projects in turn.
void ResetEngine(Engine& engine);

}  // namespace fx
