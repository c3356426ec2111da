#include "program/blocks.h"

#include "program/bytes.h"
#include "program/engine.h"
#include "scene/frame_constants.h"

namespace fx {
namespace {

// Leaves the active call, if any: the walk continues after its resume point.
void ReturnFromCall(Engine& engine) {
  CallStack& stack = engine.interp.callStack;
  if (stack.depth == 0) return;
  --stack.depth;
  engine.interp.cursor = const_cast<uint8_t*>(stack.resume[stack.depth]);
}

}  // namespace

void ProjectStartCommand(Engine& engine) {
  engine.interp.frameStarted = false;
  engine.scene.materials.materialCount = 0;
  engine.scene.materials.savedMaterialCount = 0;
}

void FrameStartCommand(Engine& engine) {
  Interpreter& in = engine.interp;
  MaterialTable& materials = engine.scene.materials;
  in.walkStart = in.cursor;
  if (!in.frameStarted) {
    materials.savedMaterialCount = materials.materialCount;
    in.frameStarted = true;
  } else {
    materials.materialCount = materials.savedMaterialCount;
  }
}

void BlockCommand(Engine& engine) { ReturnFromCall(engine); }

void ReturnCommand(Engine& engine) {
  engine.scene.camera.useDepthCamera = 0;
  ReturnFromCall(engine);
}

void CallCommand(Engine& engine) {
  Interpreter& in = engine.interp;
  const uint8_t* cmd = in.cursor;
  const uint8_t block = ReadU8(cmd, 1);
  engine.scene.camera.useDepthCamera = ReadU8(cmd, 9);
  UploadFrameConstants(engine);
  engine.gpu.overrides.cullOverride = 0;
  engine.gpu.overrides.pixelShaderMode = 0;
  RunChildren(engine);

  if (ReadU8(cmd, 2) != 0) {
    const int32_t start = ReadS16(cmd, 3);
    const int32_t end = start + ReadS16(cmd, 7);
    const double position = engine.timeline.position;
    if (start > position || position > end) return;
  }
  CallStack& stack = in.callStack;
  // The depth counter holds 255 active calls; one more would wrap it to 0.
  if (stack.depth == kCallStackEntries - 1) return;
  uint8_t* header = block < in.blockCount ? in.blockTable[block] : nullptr;
  if (header == nullptr) return;
  stack.resume[stack.depth++] = in.cursor;
  in.cursor = header;
}

}  // namespace fx
