#include <cstring>

#include "program/bytes.h"
#include "program/fields.h"
#include "program/engine.h"
#include "scene/commands.h"

namespace fx {

void ObjectTransformCommand(Engine& engine) {
  const uint8_t* cmd = engine.interp.cursor;
  auto thousandths = [&](Field<int16_t> f) { return static_cast<float>(Read(cmd, f)) * 0.001f; };
  auto radians = [&](Field<int16_t> f) { return DegreesToRadians(Read(cmd, f)); };
  const Matrix4 T = Translation(thousandths(cmd::ObjectTransform::posX), thousandths(cmd::ObjectTransform::posY), thousandths(cmd::ObjectTransform::posZ));
  const Matrix4 S = Scaling(thousandths(cmd::ObjectTransform::scaleX), thousandths(cmd::ObjectTransform::scaleY), thousandths(cmd::ObjectTransform::scaleZ));
  Matrix4 L = Multiply(S, RotationX(radians(cmd::ObjectTransform::rotX)));
  L = Multiply(L, RotationY(radians(cmd::ObjectTransform::rotY)));
  L = Multiply(L, RotationZ(radians(cmd::ObjectTransform::rotZ)));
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
