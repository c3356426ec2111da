// The audio data the shaders see at register b10: a scrolling history of the
// mix's per-frame sums and a 100-frame history of the first eight tracks' levels.
#pragma once

#include "audio/audio_state.h"

namespace fx {

struct AudioContext;

// Scrolls the histories by one frame and enters the newest values.
void UpdateAudioWave(AudioWave& image, const float levels[kLevelTracks], float sumLeft, float sumRight);

// Counts the upload and hands the whole AudioWave image to the graphics side,
// which uploads it for the shaders.
void UploadAudioData(AudioContext& engine);

}  // namespace fx
