// The audio data the shaders see at register b10: a scrolling history of the
// mix's per-frame sums and a 100-frame history of the first eight tracks' levels.
#pragma once

#include "audio/audio_state.h"

namespace fx {

struct Engine;

// Scrolls the histories by one frame and enters the newest values.
void UpdateAudioWave(AudioWave& image, const float levels[kLevelTracks], float sumLeft, float sumRight);

// Hands the whole AudioWave image to the graphics device for register b10 of
// the vertex and pixel stages (the buffer is made by the first upload), and
// counts the upload.
void UploadAudioData(Engine& engine);

}  // namespace fx
