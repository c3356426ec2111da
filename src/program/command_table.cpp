#include "program/command_table.h"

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
void EndCommand(Engine&) {}
void FrameEndCommand(Engine&) {}
void NoteRowCommand(Engine&) {}
void EnvelopePointCommand(Engine&) {}
void SongEndCommand(Engine&) {}
void TimeSpanCommand(Engine&) {}

// The handler of each assigned opcode: NAMECommand for every entry of the
// opcode list, so an opcode without a handler does not compile.
Handler HandlerFor(uint8_t opcode) {
  switch (opcode) {
#define FX_OPCODE_HANDLER(number, Name, ...) \
    case k##Name: return Name##Command;
    FX_OPCODES(FX_OPCODE_HANDLER)
#undef FX_OPCODE_HANDLER
    default: return nullptr;
  }
}

}  // namespace

void BuildCommandTable(CommandTable& table) {
  for (int i = 0; i < 256; ++i) {
    const OpcodeDesc& op = Describe(static_cast<uint8_t>(i));
    table.entries[i] = op.Assigned()
        ? CommandInfo{HandlerFor(op.opcode), op.level, op.size}
        : CommandInfo{};
  }
}

}  // namespace fx
