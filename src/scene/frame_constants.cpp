#include "scene/frame_constants.h"

#include "program/engine.h"

namespace fx {

// The b0 image and its upload arrive with the cameras and the graphics device.
void UploadFrameConstants(Engine&) {}

}  // namespace fx
