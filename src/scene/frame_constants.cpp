/*
 * Packs the camera matrices, their inverses, the screen aspect and the clock into one byte image
 * at the fixed frame-constant offsets, then passes it to the graphics side. In depth mode the view
 * and projection fields hold the depth camera.
 */
#include "scene/frame_constants.h"

#include <cstring>

#include "scene/scene_context.h"

namespace fx {
namespace {

void Put(uint8_t* image, int32_t offset, const Matrix4& m) { std::memcpy(image + offset, &m, sizeof m); }
void Put(uint8_t* image, int32_t offset, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  std::memcpy(image + offset, v, sizeof v);
}

}  // namespace

void BuildFrameConstants(const SceneContext& engine, uint8_t image[kFrameConstantsBufferBytes]) {
  const CameraState& c = engine.scene.camera;
  // Only a value of exactly 1 selects the depth camera; any other value uses the main camera.
  const bool depthMode = c.useDepthCamera == 1;
  const Matrix4& V = depthMode ? c.DepthView : c.View;
  const Matrix4& P = depthMode ? c.DepthProj : c.Proj;
  const Matrix4 depthVP = Multiply(c.DepthView, c.DepthProj);

  Put(image, kFcView, Transpose(V));
  Put(image, kFcIView, Transpose(Inverse(V)));
  Put(image, kFcProj, Transpose(P));
  Put(image, kFcIProj, Transpose(Inverse(P)));
  // The depth camera's inverse view-projection goes in untransposed.
  Put(image, kFcIVP, depthMode ? Inverse(depthVP) : Transpose(Inverse(Multiply(V, P))));
  Put(image, kFcDepthView, Transpose(c.DepthView));
  Put(image, kFcDepthProj, Transpose(c.DepthProj));
  Put(image, kFcIDepthVP, Transpose(Inverse(depthVP)));
  // The point (0, 0, 1, 1) is run through the transposed depth view; only x, y and z are kept, and
  // w is written as 1.
  const Vector4 d = Transform({0, 0, 1, 1}, Transpose(c.DepthView));
  Put(image, kFcDepthVector, d.x, d.y, d.z, 1.0f);
  Put(image, kFcAR, engine.screenAspectInverse, engine.screenAspect, 0, 0);
  Put(image, kFcTime, static_cast<float>(engine.timeline.floorPosition), static_cast<float>(engine.timeline.nowMs), 0,
      0);
  // Bytes past the fields are zeroed, so the whole buffer image is defined.
  std::memset(image + kFrameConstantsBytes, 0, kFrameConstantsBufferBytes - kFrameConstantsBytes);
}

void UploadFrameConstants(SceneContext& engine) {
  uint8_t image[kFrameConstantsBufferBytes];
  BuildFrameConstants(engine, image);
  // With no link set, the image is built and then dropped.
  if (engine.frameConstantsReady) engine.frameConstantsReady(engine.program, image);
}

}  // namespace fx
