// The audio data the shaders see at register b10: a scrolling history of the
// mix's per-frame sums and a 100-frame history of the first eight tracks' levels.
#pragma once

#include "audio/audio_state.h"

namespace fx {

struct Engine;

// Scrolls the histories by one frame and enters the newest values.
void UpdateAudioWave(AudioWave& image, const float levels[kLevelTracks], float sumLeft, float sumRight);

// Copies the whole AudioWave image into the b10 constant buffer (created on
// first use; a failed creation is tried again at the next upload) and binds it
// at slot 10 of the vertex and pixel stages. Without a graphics device (offline
// sound without a device at all) the upload is only counted.
void UploadAudioData(Engine& engine);

}  // namespace fx
