// The registry: the handler of every opcode, from each subsystem's commands.
#include "app/engine.h"
#include "audio/devices.h"
#include "audio/modulation.h"
#include "audio/sequencer.h"
#include "gpu/commands.h"
#include "gpu/shaders.h"
#include "program/blocks.h"
#include "program/schema.h"
#include "scene/commands.h"

namespace fx {
namespace {

// Commands that are read by the command before them (rows, points), that
// end the walk before they run (End, FrameEnd), or that mean nothing to the
// player. Each opcode still has a handler of its own.
void EndCommand(Program&) {}
void FrameEndCommand(Program&) {}
void NoteRowCommand(Program&) {}
void EnvelopePointCommand(Program&) {}
void SongEndCommand(Program&) {}
void TimeSpanCommand(Program&) {}

// The walk hands each handler the program it runs; a subsystem's handler sees
// the engine through its own context.
template <auto command>
void Run(Program& program) {
  command(EngineOf(program));
}

}  // namespace

// The handler of each assigned opcode: NAMECommand for every entry of the
// opcode list, so an opcode without a handler does not compile.
Handler HandlerFor(uint8_t opcode) {
  switch (opcode) {
#define FX_OPCODE_HANDLER(number, Name, ...) \
    case k##Name: return Run<Name##Command>;
    FX_OPCODES(FX_OPCODE_HANDLER)
#undef FX_OPCODE_HANDLER
    default: return nullptr;
  }
}

}  // namespace fx
