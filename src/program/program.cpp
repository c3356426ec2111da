/*
 * Owns the program's long-lived memory and its whole-run resets. AllocateZeroedBytes backs the
 * zero-filled project buffer that the constructor takes. LoadProject and ResetProgram keep the
 * rule that every byte past projectBytes is zero, so each one clears only what the previous
 * project wrote. Notify and SetTitle fall back to standard error and a stored title when no window
 * is attached.
 */
#include "program/program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/window.h"

namespace fx {

void FreeDeleter::operator()(void* p) const { std::free(p); }

void* AllocateZeroedBytes(size_t bytes) {
  void* p = std::calloc(bytes, 1);
  // A handler that returns still reaches the message and the abort, so a null pointer is never
  // returned.
  if (p == nullptr) {
    // The process's own out-of-memory exit when it has one (the player's).
    if (const std::new_handler handler = std::get_new_handler()) handler();
    std::fprintf(stderr, "fx: out of memory allocating %zu bytes\n", bytes);
    std::abort();
  }
  return p;
}

Program::Program() : projectBuffer(AllocateZeroed<uint8_t>(kProjectBufferSize)) {
  interp.walkStart = projectBuffer.get();
}

Program::~Program() = default;

void Notify(Program& engine, const std::string& text, const std::string& caption) {
  if (engine.window) {
    platform::ShowMessage(engine.window, text, caption);
  } else {
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
  }
}

void SetTitle(Program& engine, const std::string& title) {
  engine.windowTitle = title;
  if (engine.window) engine.window->SetTitle(title.c_str());
}

void LoadProject(Program& engine, std::span<const uint8_t> project) {
  uint8_t* buffer = engine.ProjectStart();
  // A longer project is cut short silently: 30,000,000 bytes copy only the first 25,000,000.
  const size_t count = std::min<size_t>(project.size(), kProjectBufferSize);
  if (project.data() != buffer) std::memcpy(buffer, project.data(), count);  // or already in place
  // The buffer beyond the project stays zero: clear what a longer earlier project left.
  if (static_cast<int64_t>(count) < engine.projectBytes) std::memset(buffer + count, 0, engine.projectBytes - count);
  engine.projectBytes = static_cast<int64_t>(count);
  engine.interp.walkStart = buffer;
}

void ResetProgram(Program& engine) {
  // Clearing only projectBytes is enough, because LoadProject zeroes whatever a longer earlier
  // project left past the new end.
  std::memset(engine.ProjectStart(), 0, static_cast<size_t>(engine.projectBytes));
  engine.projectBytes = 0;
  engine.interp = Interpreter{};
  engine.interp.walkStart = engine.ProjectStart();
  engine.timeline = TimelineClock{};
  engine.windowTitle = "fx";
}

}  // namespace fx
