/*
 * Fills all 256 opcode slots: assigned opcodes get schema level and size plus handlerFor's
 * handler; others stay empty.
 */
#include "program/command_table.h"

#include "program/schema.h"

namespace fx {

void BuildCommandTable(CommandTable& table, Handler (*handlerFor)(uint8_t opcode)) {
  for (int i = 0; i < 256; ++i) {
    const OpcodeDesc& op = Describe(static_cast<uint8_t>(i));
    table.entries[i] = op.Assigned()
        ? CommandInfo{handlerFor(op.opcode), op.level, op.size}
        : CommandInfo{};
  }
}

}  // namespace fx
