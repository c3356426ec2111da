// Load-time checks of a project stream. A project is checked once, before its
// first frame; a rejected project never runs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "program/limits.h"

namespace fx {

struct Problem {
  int64_t offset = 0;  // byte offset of the command in the stream
  uint8_t opcode = 0;
  std::string message;
  // The project plays all the same, as its commands define it, but this looks
  // like a mistake (a draw with no shader, a binding of nothing).
  bool warning = false;

  // "offset 1234, opcode 6 (Call): what is wrong"
  std::string ToString() const;
};

struct NamedCommand {
  int64_t offset = 0;
  std::string name;
};

// What a valid stream holds, as counted by the validator.
struct ProjectSummary {
  int64_t streamBytes = 0;    // up to and including the end marker
  int64_t commandCount = 0;   // commands before the end marker
  std::array<int64_t, 256> opcodeCounts{};
  std::vector<NamedCommand> blocks, shaders, targets, tracks, materials;
};

struct Validation {
  std::vector<Problem> problems;  // errors and warnings, in the order found
  ProjectSummary summary;
  // No error: the project can be played (warnings may remain).
  bool Ok() const;
  std::vector<Problem> Errors() const;
  std::vector<Problem> Warnings() const;
};

Validation ValidateProject(std::span<const uint8_t> project);

// The text of a 32-byte name field up to its terminator.
std::string ReadName(const uint8_t* field);

}  // namespace fx
