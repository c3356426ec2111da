// The frame constants (register b0): cameras, screen aspect and time.
#pragma once

namespace fx {

struct Engine;

// Fills the frame-constant image from the camera state and uploads it to both stages.
void UploadFrameConstants(Engine& engine);

}  // namespace fx
