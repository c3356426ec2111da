// MasterMix: pans and sums every track's block into the PcmBuffer at the current
// audio frame, and turns the block into the audio data for the shaders. After
// it the current track is the master, and devices work on the PcmBuffer.
#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <xmmintrin.h>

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
    // A track is heard until its last current pattern ends: samples 0 .. heard - 1
    // (t <= patternEnd, t an integer).
    const double end = track.patternEnd;
    const int32_t heard = end >= static_cast<double>(first + frames - 1) ? frames
                          : end >= static_cast<double>(first)         ? static_cast<int32_t>(std::floor(end) - static_cast<double>(first)) + 1
                                                                      : 0;
    // The peaks are maxima of values that are never NaN (16-bit samples times
    // finite gains): four samples at a time give the same maximum. The sums
    // take each sample's terms in the same order, four samples side by side.
    float peakLeft = 0.0f, peakRight = 0.0f;
    const auto pass = [&](float peakGain, float sumGain, int32_t from, int32_t to) {
      const float gl = peakGain * pl, gr = pr * peakGain;
      int32_t i = from;
      __m128 maxLeft = _mm_set1_ps(peakLeft), maxRight = _mm_set1_ps(peakRight);
      const __m128 sign = _mm_set1_ps(-0.0f), scale = _mm_set1_ps(3.0518509e-5f);
      for (; i + 4 <= to; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 2 * i));
        const __m128 low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));   // L0 R0 L1 R1
        const __m128 high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16));  // L2 R2 L3 R3
        const __m128 l = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 r = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        maxLeft = _mm_max_ps(_mm_andnot_ps(sign, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(gl), l), scale)), maxLeft);
        maxRight = _mm_max_ps(_mm_andnot_ps(sign, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(gr), r), scale)), maxRight);
        _mm_storeu_ps(accLeft + i, _mm_add_ps(_mm_loadu_ps(accLeft + i),
                                              _mm_mul_ps(_mm_mul_ps(l, _mm_set1_ps(pl)), _mm_set1_ps(sumGain))));
        _mm_storeu_ps(accRight + i, _mm_add_ps(_mm_loadu_ps(accRight + i),
                                               _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(pr), r), _mm_set1_ps(sumGain))));
      }
      float lanes[2][4];
      _mm_storeu_ps(lanes[0], maxLeft);
      _mm_storeu_ps(lanes[1], maxRight);
      for (int c = 0; c < 4; ++c) peakLeft = MaxF(lanes[0][c], peakLeft), peakRight = MaxF(lanes[1][c], peakRight);
      for (; i < to; ++i) {
        const float l = block[2 * i], r = block[2 * i + 1];
        peakLeft = MaxF(std::fabs(peakGain * pl * l * 3.0518509e-5f), peakLeft);
        peakRight = MaxF(std::fabs(pr * peakGain * r * 3.0518509e-5f), peakRight);
        accLeft[i] += l * pl * sumGain;
        accRight[i] += pr * r * sumGain;
      }
    };
    pass(volume, track.started == 0 ? 0.0f : volume, 0, heard);
    pass(0.0f, 0.0f, heard, frames);
    track.peakLeft = peakLeft;
    track.peakRight = peakRight;
  }

  // The clamped samples four at a time (maxps and minps are MaxF and MinF; a
  // clamped value fits 16 bits, so the saturating pack truncates as the cast
  // does), their sums sample by sample.
  int32_t i = 0;
  const __m128 lo = _mm_set1_ps(-32767.0f), hi = _mm_set1_ps(32767.0f), g = _mm_set1_ps(gain);
  for (; i + 4 <= frames; i += 4) {
    const __m128 L = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(accLeft + i), g), lo), hi);
    const __m128 R = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(accRight + i), g), lo), hi);
    _mm_storeu_ps(accLeft + i, L);
    _mm_storeu_ps(accRight + i, R);
    if (out != nullptr) {
      const __m128i l = _mm_cvttps_epi32(L), r = _mm_cvttps_epi32(R);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                       _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
    }
  }
  for (; i < frames; ++i) {
    const float L = ClampF(accLeft[i] * gain, -32767.0f, 32767.0f);
    const float R = ClampF(accRight[i] * gain, -32767.0f, 32767.0f);
    accLeft[i] = L;
    accRight[i] = R;
    if (out != nullptr) {
      out[2 * i] = static_cast<int16_t>(TruncToInt(L));
      out[2 * i + 1] = static_cast<int16_t>(TruncToInt(R));
    }
  }
  float sumLeft = 0.0f, sumRight = 0.0f;
  for (int32_t j = 0; j < frames; ++j) {
    sumLeft += accLeft[j];
    sumRight += accRight[j];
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
