/*
 * Builds the object constants from an ObjectTransform command and measures the view depth of the
 * object's origin.
 */
#include "program/bytes.h"
#include "program/fields.h"
#include "scene/scene_context.h"
#include "scene/commands.h"

namespace fx {

float ObjectDepth(const SceneState& scene) {
  const Matrix4& model = scene.object.modelMat;  // transposed: the translation is column 3
  // Column 3 of the transposed model is the bottom row of L·T, which is the position (x, y, z, 1).
  const Vector4 origin{model.m[0][3], model.m[1][3], model.m[2][3], model.m[3][3]};
  const Vector4 seen = Transform(origin, scene.camera.View);
  return seen.z / seen.w;
}

void ObjectTransformCommand(SceneContext& engine) {
  const uint8_t* cmd = engine.interp.cursor;
  // Positions and scales are in thousandths (1500 gives 1.5); rotations are whole degrees.
  auto thousandths = [&](Field<int16_t> f) { return static_cast<float>(Read(cmd, f)) * 0.001f; };
  auto radians = [&](Field<int16_t> f) { return DegreesToRadians(Read(cmd, f)); };
  const Matrix4 T = Translation(thousandths(cmd::ObjectTransform::posX), thousandths(cmd::ObjectTransform::posY), thousandths(cmd::ObjectTransform::posZ));
  const Matrix4 S = Scaling(thousandths(cmd::ObjectTransform::scaleX), thousandths(cmd::ObjectTransform::scaleY), thousandths(cmd::ObjectTransform::scaleZ));
  // L scales first, then rotates about X, Y and Z. Translation is applied after L and is kept out
  // of the normal matrix.
  Matrix4 L = Multiply(S, RotationX(radians(cmd::ObjectTransform::rotX)));
  L = Multiply(L, RotationY(radians(cmd::ObjectTransform::rotY)));
  L = Multiply(L, RotationZ(radians(cmd::ObjectTransform::rotZ)));
  ObjectConstants& object = engine.scene.object;
  object.normalMat = Inverse(L);  // untransposed: shaders multiply normals on the left
  object.modelMat = Transpose(Multiply(L, T));
  if (engine.objectConstantsReady) engine.objectConstantsReady(engine.program, object);
}

}  // namespace fx
