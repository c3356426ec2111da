#include <cstring>

#include "program/bytes.h"
#include "program/engine.h"
#include "scene/commands.h"

namespace fx {

void ObjectTransformCommand(Engine& engine) {
  const uint8_t* cmd = engine.interp.cursor;
  auto thousandths = [&](int offset) { return static_cast<float>(ReadS16(cmd, offset)) * 0.001f; };
  auto radians = [&](int offset) { return DegreesToRadians(ReadS16(cmd, offset)); };
  const Matrix4 T = Translation(thousandths(1), thousandths(3), thousandths(5));
  const Matrix4 S = Scaling(thousandths(7), thousandths(9), thousandths(11));
  Matrix4 L = Multiply(S, RotationX(radians(13)));
  L = Multiply(L, RotationY(radians(15)));
  L = Multiply(L, RotationZ(radians(17)));
  ObjectConstants& object = engine.scene.object;
  object.normalMat = Inverse(L);  // untransposed: shaders multiply normals on the left
  object.modelMat = Transpose(Multiply(L, T));

  gfx::GraphicsDevice* device = engine.gpu.render.device.get();
  gfx::BufferId& buffer = engine.gpu.draw.objectConstantsBuffer;
  if (!buffer) buffer = device->CreateConstantBuffer(ConstantBufferSize(kObjectConstantsBytes));
  uint8_t image[ConstantBufferSize(kObjectConstantsBytes)] = {};
  std::memcpy(image, &object, sizeof object);
  device->UpdateBuffer(buffer, image);
  device->SetConstantBuffer(gfx::ShaderStage::Vertex, 5, buffer);
  device->SetConstantBuffer(gfx::ShaderStage::Pixel, 5, buffer);
}

}  // namespace fx
