// Scene state: cameras and the material table.
#pragma once

#include <cstdint>

namespace fx {

struct CameraState {
  int32_t useDepthCamera = 0;  // exactly 1: frame constants come from the depth camera
};

constexpr int kMaterialRecords = 256;
constexpr int kMaterialFloats = 52;

struct MaterialTable {
  float records[kMaterialRecords][kMaterialFloats] = {};
  int32_t materialCount = 0;       // record the next MaterialDef writes
  int32_t savedMaterialCount = 0;  // materialCount when the first FrameStart ran
};

struct SceneState {
  CameraState camera;
  MaterialTable materials;
};

}  // namespace fx
