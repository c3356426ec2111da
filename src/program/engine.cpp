/*
 * Constructs, resets and loads engines, and reports notices. The project buffer is allocated
 * zeroed once and then reused. LoadProject records how many bytes it wrote, so a later load or
 * reset clears only those bytes, and the buffer stays zero beyond the project. Construction and
 * reset both end on a null render device; reset keeps the previous screen size.
 */
#include "program/engine.h"

#include "gpu/render_device.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fx {

// Pairs with the calloc in AllocateZeroedBytes.
void FreeDeleter::operator()(void* p) const { std::free(p); }

void* AllocateZeroedBytes(size_t bytes) {
  // calloc returns the bytes already zeroed.
  void* p = std::calloc(bytes, 1);
  if (p == nullptr) {
    std::fprintf(stderr, "fx: out of memory allocating %zu bytes\n", bytes);
    // Callers never receive null.
    std::abort();
  }
  return p;
}

Engine::Engine() : projectBuffer(AllocateZeroed<uint8_t>(kProjectBufferSize)) {
  BuildCommandTable(commands);
  interp.walkStart = projectBuffer.get();
  // Every engine can run every command: until a real device is started in its
  // place, draws go to a device that does nothing.
  StartRenderDevice(*this, {.kind = platform::gfx::DeviceKind::Null, .width = 1280, .height = 720});
}

Engine::~Engine() = default;

void Notify(Engine& engine, const std::string& text, const std::string& caption) {
  if (engine.window) {
    platform::ShowMessage(engine.window, text, caption);
  } else {
    // Example: caption "fx" and text "hi" print "fx: hi"; an empty caption prints only "hi".
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
  }
}

void SetTitle(Engine& engine, const std::string& title) {
  engine.windowTitle = title;
  if (engine.window) engine.window->SetTitle(title.c_str());
}

void LoadProject(Engine& engine, std::span<const uint8_t> project) {
  uint8_t* buffer = engine.ProjectStart();
  // The cap keeps the buffer's last byte from ever being copied into, so it stays zero.
  const size_t count = std::min<size_t>(project.size(), kProjectBufferSize - 1);
  if (project.data() != buffer) std::memcpy(buffer, project.data(), count);  // or already in place
  // The buffer beyond the project stays zero: clear what a longer earlier project left.
  if (static_cast<int64_t>(count) < engine.projectBytes) std::memset(buffer + count, 0, engine.projectBytes - count);
  engine.projectBytes = static_cast<int64_t>(count);
  engine.interp.walkStart = buffer;
}

void ResetEngine(Engine& engine) {
  // Only the written bytes need clearing; the rest of the buffer is already zero.
  std::memset(engine.ProjectStart(), 0, static_cast<size_t>(engine.projectBytes));
  engine.projectBytes = 0;
  engine.interp = Interpreter{};
  engine.interp.walkStart = engine.ProjectStart();
  engine.timeline = TimelineClock{};
  ResetAudioState(engine.audio);
  engine.scene = SceneState{};
  engine.windowTitle = "fx";
  const platform::gfx::GraphicsDevice* old = engine.gpu.render.device.get();
  // The new null device keeps the old screen size, or 1280 by 720 when there was no device.
  const int width = old ? old->ScreenWidth() : 1280, height = old ? old->ScreenHeight() : 720;
  StartRenderDevice(engine, {.kind = platform::gfx::DeviceKind::Null, .width = width, .height = height});
}

}  // namespace fx
