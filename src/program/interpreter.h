// The interpreter: walks the project stream once per frame through the command table.
#pragma once

#include <cstdint>

namespace fx {

struct Engine;

constexpr int kMaxBlocks = 256;
constexpr int kMaxShaders = 254;  // ShaderNameList keeps one empty entry after the last
constexpr int kCallStackEntries = 256;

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

// One complete run: declaration pass, resets and timeline, main walk, screen selection.
void RunFrame(Engine& engine);
// Runs the children of the command at the cursor; leaves the cursor on the last one run.
void RunChildren(Engine& engine);
// Moves the cursor over the NoteRow, Envelope and EnvelopePoint commands that follow it.
void SkipRowCommands(Engine& engine);

}  // namespace fx
