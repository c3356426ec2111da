#include "program/blocks.h"

#include "program/bytes.h"
#include "program/fields.h"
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
  const uint8_t block = Read(cmd, cmd::Call::block);
  engine.scene.camera.useDepthCamera = Read(cmd, cmd::Call::depthCamera);
  UploadFrameConstants(engine);
  engine.gpu.overrides.cullOverride = 0;
  engine.gpu.overrides.pixelShaderMode = 0;
  RunChildren(engine);

  if (Read(cmd, cmd::Call::windowOn) != 0) {
    const int32_t start = Read(cmd, cmd::Call::windowStart);
    const int32_t end = start + Read(cmd, cmd::Call::windowLength);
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
