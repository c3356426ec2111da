/*
 * Handlers for the structure commands: project start, frame start, block, return and call. A call
 * runs its children, checks its time window, pushes a resume point onto the interpreter's call
 * stack and moves the cursor to a block header from the block table. The walk then runs that
 * block's body. A Return, or the next Block command reached, pops the resume point.
 */
#include "program/blocks.h"

#include "program/bytes.h"
#include "program/fields.h"
#include "program/program.h"

namespace fx {
namespace {

// Leaves the active call, if any: the walk continues after its resume point.
void ReturnFromCall(Program& engine) {
  CallStack& stack = engine.interp.callStack;
  if (stack.depth == 0) return;
  --stack.depth;
  // The main walk then adds the size of the command at this cursor, so execution continues just
  // past it.
  engine.interp.cursor = const_cast<uint8_t*>(stack.resume[stack.depth]);
}

}  // namespace

void ProjectStartCommand(Program& engine) {
  // The next FrameStart then reports itself as the first.
  engine.interp.frameStarted = false;
  if (engine.hooks.projectStart) engine.hooks.projectStart(engine);
}

void FrameStartCommand(Program& engine) {
  Interpreter& in = engine.interp;
  // Later walks begin here, at this FrameStart command.
  in.walkStart = in.cursor;
  const bool first = !in.frameStarted;
  in.frameStarted = true;
  if (engine.hooks.frameStart) engine.hooks.frameStart(engine, first);
}

// Reaching a Block command ends the active call. With no call open it does nothing, and the walk
// runs on into the block.
void BlockCommand(Program& engine) { ReturnFromCall(engine); }

void ReturnCommand(Program& engine) {
  if (engine.hooks.ret) engine.hooks.ret(engine);
  ReturnFromCall(engine);
}

void CallCommand(Program& engine) {
  Interpreter& in = engine.interp;
  const uint8_t* cmd = in.cursor;
  // This is read before RunChildren, which moves the cursor.
  const uint8_t block = Read(cmd, cmd::Call::block);
  if (engine.hooks.call) engine.hooks.call(engine);
  // Afterwards the cursor sits on the last child, or on the call itself if there are none, and
  // that position becomes the resume point.
  RunChildren(engine);

  if (Read(cmd, cmd::Call::windowOn) != 0) {
    const int32_t start = Read(cmd, cmd::Call::windowStart);
    const int32_t end = start + Read(cmd, cmd::Call::windowLength);
    const double position = engine.timeline.position;
    // Example: start 100 and length 50 run for positions 100 through 150 inclusive; position 150.5
    // skips the call.
    if (start > position || position > end) return;
  }
  CallStack& stack = in.callStack;
  // The depth counter holds 255 active calls; one more would wrap it to 0.
  if (stack.depth == kCallStackEntries - 1) return;
  uint8_t* header = block < in.blockCount ? in.blockTable[block] : nullptr;
  // An index past blockCount or an empty slot skips the call.
  if (header == nullptr) return;
  stack.resume[stack.depth++] = in.cursor;
  in.cursor = header;
}

}  // namespace fx
