// The interpreter: walks the project stream once per frame through the command table.
#pragma once

#include <cstdint>

#include "program/limits.h"

namespace fx {

struct Program;

struct CallStack {
  const uint8_t* resume[kCallStackEntries] = {};
  uint8_t depth = 0;  // 0: no call active
};

struct Interpreter {
  uint8_t* cursor = nullptr;
  uint8_t* walkStart = nullptr;
  uint8_t currentOpcode = 0;
  bool declarationPass = false;
  uint8_t* blockTable[kMaxBlocks] = {};
  int32_t blockCount = 0;
  const char* shaderNameList[kMaxShaders + 1] = {};
  int32_t shaderCount = 0;
  uint8_t nextShaderSlot = 0;
  int32_t nextTargetSlot = 0;
  CallStack callStack;
  bool frameStarted = false;  // set by the first FrameStart after ProjectStart
};

// One complete run: declaration pass, timeline, the walk-start hook, main walk,
// the walk-end hook.
void RunFrame(Program& engine);
// Runs the children of the command at the cursor; leaves the cursor on the last one run.
void RunChildren(Program& engine);
// Moves the cursor over the NoteRow, Envelope and EnvelopePoint commands that follow it.
void SkipRowCommands(Program& engine);

}  // namespace fx
