// The command table: handler, nesting level and size of every opcode byte.
#pragma once

#include <cstdint>

namespace fx {

struct Program;
using Handler = void (*)(Program&);

struct CommandInfo {
  Handler handler = nullptr;  // absent for unassigned opcodes
  int8_t level = 0;
  int32_t size = 0;
};

struct CommandTable {
  CommandInfo entries[256];
  const CommandInfo& operator[](uint8_t opcode) const { return entries[opcode]; }
};

// Levels and sizes from the schema, handlers from handlerFor (the app's registry).
void BuildCommandTable(CommandTable& table, Handler (*handlerFor)(uint8_t opcode));

}  // namespace fx
