// MasterMix: pans and sums every track's block into the PcmBuffer at the current
// audio frame, and turns the block into the audio data for the shaders. After
// it the current track is the master, and devices work on the PcmBuffer.
#include <algorithm>
#include <cmath>

#include "audio/audio_data.h"
#include "audio/devices.h"
#include "audio/modulation.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "platform/audio_voice.h"
#include "audio/audio_context.h"

namespace fx {

void ProcessMasterMixBlock(MasterMixState& s, TrackEntry* tracks, const int16_t* const* blocks, int32_t count,
                           int16_t* out, int32_t frames) {
  const int64_t first = s.first;
  const float gain = s.gain;
  // Tracks in order for every sample, as the sums are rounded.
  float accLeft[kBlockFrames] = {}, accRight[kBlockFrames] = {};
  for (int32_t k = 0; k < count; ++k) {
    TrackEntry& track = tracks[k];
    const int16_t* block = blocks[k];
    const float pl = 0.49803925f - static_cast<float>(track.pan) * 0.003921569f;
    const float pr = 1.0f - pl;
    const float volume = static_cast<float>(track.volume) * 0.003921569f;
    float peakLeft = 0.0f, peakRight = 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
      const float l = block[2 * i], r = block[2 * i + 1];
      // A track is heard until its last current pattern ends.
      float g = static_cast<double>(first + i) <= track.patternEnd ? volume : 0.0f;
      peakLeft = MaxF(std::fabs(g * pl * l * 3.0518509e-5f), peakLeft);
      peakRight = MaxF(std::fabs(pr * g * r * 3.0518509e-5f), peakRight);
      if (track.started == 0) g = 0.0f;
      accLeft[i] += l * pl * g;
      accRight[i] += pr * r * g;
    }
    track.peakLeft = peakLeft;
    track.peakRight = peakRight;
  }

  float sumLeft = 0.0f, sumRight = 0.0f;
  for (int32_t i = 0; i < frames; ++i) {
    const float L = ClampF(accLeft[i] * gain, -32767.0f, 32767.0f);
    const float R = ClampF(accRight[i] * gain, -32767.0f, 32767.0f);
    if (out != nullptr) {
      out[2 * i] = static_cast<int16_t>(TruncToInt(L));
      out[2 * i + 1] = static_cast<int16_t>(TruncToInt(R));
    }
    sumLeft += L;
    sumRight += R;
  }
  s.sumLeft = sumLeft;
  s.sumRight = sumRight;
}

void MasterMixCommand(AudioContext& engine) {
  AudioState& audio = engine.audio;
  MusicState& music = audio.music;
  const uint8_t* q = engine.interp.cursor;
  MasterMixState s{.gain = static_cast<float>(Read(q, cmd::MasterMix::gain)) * 0.015625f + 1.0f,
                   .first = static_cast<int64_t>(kBlockFrames) * engine.timeline.audioFrame};
  for (TrackEntry& t : audio.trackTable) t.peakLeft = t.peakRight = 0.0f;
  if (s.first < 0) return;
  const IeeeArithmetic ieee;
  music.trackCount = music.currentTrack + 1;
  music.postMix = 1;
  music.currentTrack = kMasterTrack;
  audio.trackTable[kMasterTrack].started = 1;
  const int32_t n = std::min(music.trackCount, kMixerTracks);

  int16_t* out = PcmFrame(audio, engine.timeline.audioFrame);  // none beyond the buffer's 600 s
  ProcessMasterMixBlock(s, audio.trackTable, audio.trackBuffers, n, out, kBlockFrames);
  float levels[kLevelTracks];
  for (int32_t k = 0; k < kLevelTracks; ++k)
    levels[k] = (audio.trackTable[k].peakLeft + audio.trackTable[k].peakRight) * 0.5f;
  UpdateAudioWave(audio.audioWave[0], levels, s.sumLeft, s.sumRight);
  UploadAudioData(engine);
  if (audio.voice != nullptr && out != nullptr) audio.voice->MarkWritten(s.first, kBlockFrames);
}

}  // namespace fx
