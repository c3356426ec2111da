#include "audio/audio_state.h"

namespace fx {

AudioState::AudioState()
    : slots(AllocateZeroed<ModSlot>(kModSlots)),
      modBlocks(AllocateZeroed<float>(static_cast<size_t>(kModLanes) * kBlockFrames)),
      pcmBuffer(AllocateZeroed<int16_t>(static_cast<size_t>(kPcmFrames) * 2)),
      audioWave(AllocateZeroed<AudioWave>(1)) {
  for (int32_t t = 0; t < kMixerTracks; ++t) {
    trackStorage[t] = AllocateZeroed<int16_t>(kTrackBufferBytes / 2);
    trackBuffers[t] = trackStorage[t].get();
  }
  trackBuffers[kMasterTrack] = pcmBuffer.get();
}

}  // namespace fx
