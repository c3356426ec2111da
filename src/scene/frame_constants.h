// The frame constants (register b0): cameras, screen aspect and time.
#pragma once

#include <cstdint>

#include "scene/matrix.h"

namespace fx {

struct Engine;

constexpr int32_t kFrameConstantsBytes = 560;
constexpr int32_t kFrameConstantsBufferBytes = ConstantBufferSize(kFrameConstantsBytes);

// Byte offsets of the fields in the image, in the order the shaders declare them.
enum FrameConstantsOffset : int32_t {
  kFcView = 0, kFcIView = 64, kFcProj = 128, kFcAR = 192, kFcTime = 208, kFcDepthVector = 224,
  kFcIProj = 240, kFcIVP = 304, kFcDepthView = 368, kFcDepthProj = 432, kFcIDepthVP = 496,
};

// Fills the 576-byte image from the camera state, the screen and the clock.
void BuildFrameConstants(const Engine& engine, uint8_t image[kFrameConstantsBufferBytes]);
// Builds the image and uploads it to the vertex and the pixel stage's b0 buffers.
void UploadFrameConstants(Engine& engine);

}  // namespace fx
