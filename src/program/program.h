// The program: the project buffer, the command table, the interpreter and the
// frame clock, with the hooks through which the subsystems take part in a run.
// It knows nothing of sound or pictures; the app's Engine builds on it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "program/command_table.h"
#include "program/interpreter.h"
#include "program/limits.h"
#include "program/timeline_clock.h"
#include "program/zeroed_buffer.h"

namespace fx {

namespace platform {
class TickSource;
class Window;
}

// The points of a run where the subsystems act; the app sets them, and a hook
// left null does nothing.
struct RunHooks {
  void (*projectStart)(Program&) = nullptr;            // a ProjectStart command
  void (*frameStart)(Program&, bool first) = nullptr;  // a FrameStart; first: the first since ProjectStart
  void (*walkStart)(Program&) = nullptr;               // the position is set, the main walk begins
  void (*walkEnd)(Program&) = nullptr;                 // the main walk is over
  void (*call)(Program&) = nullptr;                    // a Call, before its children run
  void (*ret)(Program&) = nullptr;                     // a Return
};

struct Program {
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  CommandTable commands;
  ZeroedBuffer<uint8_t> projectBuffer;  // kProjectBufferSize bytes, zero beyond the project
  int64_t projectBytes = 0;             // bytes copied in by the last LoadProject
  Interpreter interp;
  TimelineClock timeline;
  RunHooks hooks;

  platform::TickSource* ticks = nullptr;  // the clock's counter; not owned
  platform::Window* window = nullptr;     // null when rendering offscreen; not owned
  std::string windowTitle = "fx";         // the title the commands last set

  uint8_t* ProjectStart() { return projectBuffer.get(); }
  const uint8_t* ProjectEnd() const { return projectBuffer.get() + kProjectBufferSize; }
};

// A blocking notice owned by the window; on standard error when there is none.
void Notify(Program& engine, const std::string& text, const std::string& caption);
// Replaces the window's title text (no caption bar shows it).
void SetTitle(Program& engine, const std::string& title);

// Copies a project into the zero-filled project buffer (unless it was decompressed
// there already) and points the walk at its first byte. The caller validates first:
// a project must fit with its end marker.
void LoadProject(Program& engine, std::span<const uint8_t> project);

// Clears the project buffer, the interpreter, the clock and the title as in a
// fresh program; the command table and the hooks stay.
void ResetProgram(Program& engine);

}  // namespace fx
