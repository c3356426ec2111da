// Render-pipeline state that the command handlers share.
#pragma once

#include <cstdint>

namespace fx {

constexpr int32_t kScreenTarget = -1;

struct PassOverrides {
  int32_t cullOverride = 0;     // 0 none; k > 0: CullMode uses cull code k - 1
  int32_t pixelShaderMode = 0;  // 0 own pixel shader; 1 none; k >= 2: slot k - 2
  int32_t copyMode = 0;
};

struct GpuState {
  int32_t screenWidth = 0, screenHeight = 0;
  float screenAspect = 0.0f;         // width / height
  float screenAspectInverse = 0.0f;  // height / width
  int32_t currentTarget = kScreenTarget;
  PassOverrides overrides;
};

}  // namespace fx
