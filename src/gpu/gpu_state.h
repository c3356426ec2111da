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
  int32_t currentTarget = kScreenTarget;
  PassOverrides overrides;
};

}  // namespace fx
