/*
 * Builds the traced test engine. Every assigned opcode above kCall gets a handler that appends the
 * cursor's offset from ProjectStart, the opcode, the depth-camera flag and the call depth to the
 * trace, and MaterialDef also counts materials. Handlers receive only a Program, so they reach the
 * recording instance through the static current, which the constructor and RunAt both set. RunAt
 * then runs one frame, not playing, at the given position.
 */
#include "program/trace.h"

#include "app/timeline.h"
#include "program/interpreter.h"

namespace fx::testing {

TracedEngine* TracedEngine::current = nullptr;

namespace {

void Trace(Program& program) {
  Engine& e = EngineOf(program);
  TracedEngine& t = *TracedEngine::current;
  t.trace.push_back({e.interp.cursor - e.ProjectStart(), e.interp.currentOpcode, e.scene.camera.useDepthCamera,
                     e.interp.callStack.depth});
}
void TraceAndRunChildren(Program& program) {
  Engine& e = EngineOf(program);
  Trace(e);
  RunChildren(e);
}
void TraceAndSkipRows(Program& program) {
  Engine& e = EngineOf(program);
  Trace(e);
  SkipRowCommands(e);
}
// Stands in for the material handler: only the count matters here.
void CountMaterial(Program& program) {
  Engine& e = EngineOf(program);
  Trace(e);
  ++e.scene.materials.materialCount;
}

// Opcodes up to kCall keep their real handlers, so the walk's control flow still works, and they
// never enter the trace.
bool Structural(uint8_t opcode) {
  return opcode <= kCall;
}

}  // namespace

TracedEngine::TracedEngine() {
  current = this;
  // The engine's clock runs on the manual tick source, which is attached before StartClock.
  engine->ticks = &ticks;
  StartClock(*engine);
  for (int op = 0; op < kOpcodeCount; ++op)
    if (Describe(op).Assigned() && !Structural(op)) engine->commands.entries[op].handler = Trace;
  engine->commands.entries[kMaterialDef].handler = CountMaterial;
}

void TracedEngine::Load(const std::vector<uint8_t>& stream) { LoadProject(*engine, stream); }

void TracedEngine::RunsChildren(uint8_t opcode) { engine->commands.entries[opcode].handler = TraceAndRunChildren; }
void TracedEngine::SkipsRows(uint8_t opcode) { engine->commands.entries[opcode].handler = TraceAndSkipRows; }

void TracedEngine::RunAt(double position) {
  current = this;
  engine->timeline.playing = 0;
  engine->timeline.basePosition = position;
  RunFrame(*engine);
}

std::vector<uint8_t> TracedEngine::Opcodes() const {
  std::vector<uint8_t> out;
  for (const TraceEntry& e : trace) out.push_back(e.opcode);
  return out;
}

std::vector<int64_t> TracedEngine::Offsets() const {
  std::vector<int64_t> out;
  for (const TraceEntry& e : trace) out.push_back(e.offset);
  return out;
}

}  // namespace fx::testing
