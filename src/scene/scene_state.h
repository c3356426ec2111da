// Scene state: cameras, the object constants and the material table.
#pragma once

#include <cstdint>

#include "program/limits.h"
#include "scene/matrix.h"

namespace fx {

struct CameraState {
  Matrix4 View, Proj;            // main camera; zero until the first main Camera
  Matrix4 DepthView, DepthProj;  // depth camera
  Matrix4 DefaultView, DefaultProj;
  int32_t useDepthCamera = 0;  // exactly 1: frame constants come from the depth camera
  const uint8_t* cameraMotionFields = nullptr;  // byte 1 of the latest CameraMotion
};

// The b5 record: model matrix, normal matrix and the rasterizer state in use.
struct ObjectConstants {
  Matrix4 modelMat;
  Matrix4 normalMat;
  float cull[4] = {};
};
static_assert(sizeof(ObjectConstants) == kObjectConstantsBytes);


struct MaterialTable {
  float records[kMaterialRecords][kMaterialFloats] = {};
  int32_t materialCount = 0;       // record the next MaterialDef writes
  int32_t savedMaterialCount = 0;  // materialCount when the first FrameStart ran
};

struct SceneState {
  CameraState camera;
  ObjectConstants object;
  MaterialTable materials;
};

// The view-space depth of the current object's origin: z / w of its translation
// seen from the main camera.
float ObjectDepth(const SceneState& scene);

// Default cameras for a screen of this aspect: Translation(0, 0, 1) and a
// 45-degree perspective, for both the default and the depth camera.
void SetCameraDefaults(SceneState& scene, float screenAspect);

}  // namespace fx
