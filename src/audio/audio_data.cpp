/*
 * Keeps the shaders' audio image current: UpdateAudioWave shifts the wave history down and each
 * level history up by one entry, entering the newest values at the freed ends; UploadAudioData
 * counts an upload and passes the image to the app's callback.
 */
#include "audio/audio_data.h"

#include "audio/dsp.h"
#include "audio/audio_context.h"

namespace fx {

void UpdateAudioWave(AudioWave& image, const float levels[kLevelTracks], float sumLeft, float sumRight) {
  // Oldest at 0, newest at 734, each entry lightly smoothed as it moves down.
  for (int32_t e = 0; e < kBlockFrames - 1; ++e) {
    image.wave[e][0] = Lerp(image.wave[e + 1][0], image.wave[e][0], 0.15f);
    image.wave[e][1] = Lerp(image.wave[e + 1][1], image.wave[e][1], 0.15f);
  }
  image.wave[kBlockFrames - 1][0] = sumLeft * 3.0518509e-5f;
  image.wave[kBlockFrames - 1][1] = sumRight * 3.0518509e-5f;
  image.wave[kBlockFrames - 1][2] = 734.0f;
  // Newest at 0, oldest at 99.
  for (int32_t k = 0; k < kLevelTracks; ++k) {
    // Counts down so each copy reads an entry not yet overwritten.
    for (int32_t m = kLevelHistory - 2; m >= 0; --m) image.vol[k][m + 1][0] = image.vol[k][m][0];
    image.vol[k][0][0] = levels[k];
  }
}

void UploadAudioData(AudioContext& engine) {
  ++engine.audio.audioDataUploads;
  if (engine.audioDataReady) engine.audioDataReady(engine.program, engine.audio.audioWave[0]);
}

}  // namespace fx
