#include "audio/audio_data.h"

#include "audio/dsp.h"
#include "program/engine.h"
#include "scene/matrix.h"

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
    for (int32_t m = kLevelHistory - 2; m >= 0; --m) image.vol[k][m + 1][0] = image.vol[k][m][0];
    image.vol[k][0][0] = levels[k];
  }
}

void UploadAudioData(Engine& engine) {
  ++engine.audio.audioDataUploads;
  platform::gfx::GraphicsDevice* device = engine.gpu.render.device.get();
  DrawState& draw = engine.gpu.draw;
  if (!draw.audioDataBuffer) draw.audioDataBuffer = device->CreateConstantBuffer(ConstantBufferSize(kAudioWaveBytes));
  if (!draw.audioDataBuffer) return;  // tried again by the next upload
  device->UpdateBuffer(draw.audioDataBuffer, engine.audio.audioWave.get());
  device->SetConstantBuffer(platform::gfx::ShaderStage::Vertex, 10, draw.audioDataBuffer);
  device->SetConstantBuffer(platform::gfx::ShaderStage::Pixel, 10, draw.audioDataBuffer);
}

}  // namespace fx
