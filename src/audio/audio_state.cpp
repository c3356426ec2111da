/*
 * Allocates the music engine's buffers zeroed and, for a restart, returns them to that state in
 * place. Both the constructor and the reset point every mixer track at its own storage and the
 * master entry at the PCM buffer.
 */
#include "audio/audio_state.h"

#include <cstring>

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

void ResetAudioState(AudioState& audio) {
  audio.music = MusicState{};
  for (TrackEntry& t : audio.trackTable) t = TrackEntry{};
  std::memset(audio.slots.get(), 0, sizeof(ModSlot) * kModSlots);
  std::memset(audio.modBlocks.get(), 0, sizeof(float) * kModLanes * kBlockFrames);
  // Only the bytes counted as possibly written are cleared, not the whole buffer; pcmWrittenBytes
  // is zeroed afterwards, so this must come first.
  std::memset(audio.pcmBuffer.get(), 0, static_cast<size_t>(audio.pcmWrittenBytes));
  for (int32_t t = 0; t < kMixerTracks; ++t) {
    std::memset(audio.trackStorage[t].get(), 0, kBlockFrames * 4);  // devices write one block
    audio.trackBuffers[t] = audio.trackStorage[t].get();
  }
  audio.trackBuffers[kMasterTrack] = audio.pcmBuffer.get();
  std::memset(audio.audioWave.get(), 0, sizeof(AudioWave));
  audio.noise = NoiseGenerator{};
  audio.playbackStartFrame = 0;
  audio.pcmWrittenBytes = 0;
  audio.audioDataUploads = 0;
}

}  // namespace fx
