/*
 * Builds view and projection matrices from Camera commands and uploads the frame constants after
 * each Camera whose start has been reached. A Camera clears the motion link and runs its children,
 * so only a CameraMotion nested in it can supply rates. Each rate, times the elapsed time, is
 * added to its field. Depth cameras and main cameras are stored apart.
 */
#include <algorithm>

#include "program/bytes.h"
#include "program/fields.h"
#include "scene/scene_context.h"
#include "scene/commands.h"
#include "scene/frame_constants.h"

namespace fx {

constexpr float kNearPlane = 0.01f;
constexpr float kFarPlane = 100.0f;
// The seven rates of a CameraMotion, in the order of the camera's fields they move.
constexpr Field<int16_t> kMotion[7] = {cmd::CameraMotion::rotX, cmd::CameraMotion::rotY, cmd::CameraMotion::rotZ,
                                       cmd::CameraMotion::posX, cmd::CameraMotion::posY, cmd::CameraMotion::posZ,
                                       cmd::CameraMotion::lens};

// The default and the depth camera both start as the camera moved one unit along z with a pi/4
// vertical field of view; View and Proj are left untouched.
void SetCameraDefaults(SceneState& scene, float screenAspect) {
  CameraState& c = scene.camera;
  c.DefaultView = Translation(0, 0, 1);
  c.DefaultProj = PerspectiveFovLH(0.7853982f, screenAspect, kNearPlane, kFarPlane);
  c.DepthView = c.DefaultView;
  c.DepthProj = c.DefaultProj;
}

// Stores the address of the rotX field rather than of the command; CameraCommand subtracts that
// field's offset to get back to the command.
void CameraMotionCommand(SceneContext& engine) { engine.scene.camera.cameraMotionFields = At(engine.interp.cursor, kMotion[0]); }

void CameraCommand(SceneContext& engine) {
  CameraState& c = engine.scene.camera;
  const uint8_t* cmd = engine.interp.cursor;
  // Start counts in steps of 45 of the timeline position: a start of 2 gives t0 = 90, and the
  // command does nothing while the position is below 90.
  const float t0 = static_cast<float>(Read(cmd, cmd::Camera::start)) * 45.0f;
  const double position = engine.timeline.position;
  if (static_cast<double>(t0) > position) return;

  c.cameraMotionFields = nullptr;
  RunChildren(engine);

  // Offsets of the seven animated fields: rate per 1,000 frames since the start.
  float offset[7] = {};
  if (c.cameraMotionFields != nullptr) {
    // Elapsed position in thousands: with t0 = 90 at position 100, e = 0.01, so a rate of 300 adds
    // 3 to its field.
    const float e = static_cast<float>((position - static_cast<double>(t0)) * 0.001);
    const uint8_t* motion = c.cameraMotionFields - kMotion[0].offset;
    for (int i = 0; i < 7; ++i) offset[i] = static_cast<float>(Read(motion, kMotion[i])) * e;
  }
  const float aX = DegreesToRadians(static_cast<float>(Read(cmd, cmd::Camera::rotX)) + offset[0]);
  const float aY = DegreesToRadians(static_cast<float>(Read(cmd, cmd::Camera::rotY)) + offset[1]);
  const float aZ = DegreesToRadians(static_cast<float>(Read(cmd, cmd::Camera::rotZ)) + offset[2]);
  const float tX = (static_cast<float>(Read(cmd, cmd::Camera::posX)) + offset[3]) * 0.01f;
  const float tY = (static_cast<float>(Read(cmd, cmd::Camera::posY)) + offset[4]) * 0.01f;
  const float tZ = (static_cast<float>(Read(cmd, cmd::Camera::posZ)) + offset[5]) * 0.01f;
  // In row-vector order this rotates about X, then Y, then Z, then moves one unit along z, then
  // moves by the command's position, which is in hundredths (posX 150 gives 1.5).
  Matrix4 W = Multiply(RotationX(aX), RotationY(aY));
  W = Multiply(W, RotationZ(aZ));
  W = Multiply(W, Translation(0, 0, 1));
  W = Multiply(W, Translation(tX, tY, tZ));

  const uint8_t lens = Read(cmd, cmd::Camera::lens);
  Matrix4 P;
  if (Read(cmd, cmd::Camera::orthographic) == 0) {
    const float fov = static_cast<float>(std::max<int>(lens, 1)) + offset[6];
    P = PerspectiveFovLH(DegreesToRadians(fov), engine.screenAspect, kNearPlane, kFarPlane);
  } else {
    // The orthographic size is the lens in tenths, with a floor of 0.1: lens 20 gives 2.0 and lens
    // 0 gives 0.1. Width and height take the same size.
    const float size = static_cast<float>(std::max(lens * 0.1, 0.1) + static_cast<double>(offset[6]));
    P = OrthographicLH(size, size, kNearPlane, kFarPlane);
  }

  if (Read(cmd, cmd::Camera::depth) != 0) {
    c.DepthView = W;
    c.useDepthCamera = 1;
    c.DepthProj = P;
  } else {
    const bool useDefault = Read(cmd, cmd::Camera::useDefault) == 1;
    c.View = useDefault ? c.DefaultView : W;
    c.useDepthCamera = 0;
    c.Proj = useDefault ? c.DefaultProj : P;
  }
  UploadFrameConstants(engine);
}

}  // namespace fx
