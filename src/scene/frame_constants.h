// The frame constants (register b0): cameras, screen aspect and time.
#pragma once

#include <cstdint>

#include "program/limits.h"
#include "scene/matrix.h"

namespace fx {

struct SceneContext;

// Byte offsets of the fields in the image, in the order the shaders declare them.
enum FrameConstantsOffset : int32_t {
  kFcView = 0, kFcIView = 64, kFcProj = 128, kFcAR = 192, kFcTime = 208, kFcDepthVector = 224,
  kFcIProj = 240, kFcIVP = 304, kFcDepthView = 368, kFcDepthProj = 432, kFcIDepthVP = 496,
};

// Fills the 576-byte image (kFrameConstantsBufferBytes) from the camera state, the screen and the clock.
void BuildFrameConstants(const SceneContext& engine, uint8_t image[kFrameConstantsBufferBytes]);
// Builds the image and hands it to the graphics side, which uploads it to b0.
void UploadFrameConstants(SceneContext& engine);

}  // namespace fx
