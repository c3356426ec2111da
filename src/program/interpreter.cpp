#include "program/interpreter.h"

#include <cmath>

#include "program/fields.h"
#include "program/program.h"
#include "program/schema.h"

namespace fx {
namespace {

// A walk that calls blocks in an exponential pattern (a block calling two others
// that each call two more, 255 deep) would never end; past this many handler
// calls the walk stops as if it had reached FrameEnd.
constexpr int64_t kMaxWalkSteps = int64_t{1} << 20;

void DeclarationPass(Program& engine) {
  Interpreter& in = engine.interp;
  const CommandTable& table = engine.commands;
  in.declarationPass = true;
  in.nextTargetSlot = 0;
  in.nextShaderSlot = 0;
  in.blockCount = 0;
  in.shaderCount = 0;
  in.shaderNameList[0] = nullptr;
  const int32_t rowSize = table[kNoteRow].size;
  for (uint8_t* p = engine.ProjectStart(); *p != kEnd; p += table[*p].size) {
    // Note rows, most of a song's commands, declare nothing.
    while (*p == kNoteRow && p[rowSize] == kNoteRow) p += rowSize;
    switch (*p) {
      case kBlock:
        if (in.blockCount < kMaxBlocks) in.blockTable[in.blockCount++] = p;
        break;
      case kShaderDef:
        if (in.shaderCount < kMaxShaders) {
          in.shaderNameList[in.shaderCount++] = reinterpret_cast<const char*>(At(p, cmd::ShaderDef::name));
          in.shaderNameList[in.shaderCount] = nullptr;
        }
        in.cursor = p;
        in.currentOpcode = kShaderDef;
        table[kShaderDef].handler(engine);
        break;
      case kTargetDef:
        in.cursor = p;
        in.currentOpcode = kTargetDef;
        table[kTargetDef].handler(engine);
        break;
      default:
        break;
    }
  }
  in.declarationPass = false;
}

void UpdateTimeline(Program& engine) {
  TimelineClock& t = engine.timeline;
  if (t.restartPending) {
    t.startMs = ClockMs(engine);
    t.restartPending = false;
  }
  t.position = (t.lastFrameMs - t.startMs) * t.playing * kFramesPerMs + t.basePosition;
  t.floorPosition = static_cast<int32_t>(std::floor(t.position));
  t.audioFrame = static_cast<int32_t>(t.audioFrameOffset + t.position);
}

void MainWalk(Program& engine) {
  Interpreter& in = engine.interp;
  const CommandTable& table = engine.commands;
  in.cursor = in.walkStart;
  for (int64_t steps = 0; *in.cursor != kEnd && *in.cursor != kFrameEnd; ++steps) {
    if (steps == kMaxWalkSteps) break;
    in.currentOpcode = *in.cursor;
    table[in.currentOpcode].handler(engine);
    in.cursor += table[*in.cursor].size;
  }
  // Calls left open (a FrameEnd inside a called block, or a walk cut short) are
  // dropped, so that the next run starts with an empty stack.
  in.callStack.depth = 0;
}

}  // namespace

void RunFrame(Program& engine) {
  DeclarationPass(engine);
  UpdateTimeline(engine);
  if (engine.hooks.walkStart) engine.hooks.walkStart(engine);
  MainWalk(engine);
  if (engine.hooks.walkEnd) engine.hooks.walkEnd(engine);
}

void RunChildren(Program& engine) {
  Interpreter& in = engine.interp;
  const CommandTable& table = engine.commands;
  const int8_t parentLevel = table[*in.cursor].level;
  uint8_t* p = in.cursor + table[*in.cursor].size;
  while (table[*p].level > parentLevel) {
    in.cursor = p;
    in.currentOpcode = *p;
    table[*p].handler(engine);
    p += table[*p].size;
  }
}

void SkipRowCommands(Program& engine) {
  Interpreter& in = engine.interp;
  const CommandTable& table = engine.commands;
  const int32_t rowSize = table[kNoteRow].size;
  uint8_t* last = in.cursor;
  uint8_t* p = in.cursor + table[*in.cursor].size;
  while (*p == kNoteRow || *p == kEnvelope || *p == kEnvelopePoint) {
    // Rows come in long runs of one size.
    while (*p == kNoteRow && p[rowSize] == kNoteRow) p += rowSize;
    last = p;
    p += table[*p].size;
  }
  in.cursor = last;
}

}  // namespace fx
