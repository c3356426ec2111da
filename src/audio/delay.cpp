// The DelayLine (a stereo feedback delay of up to one second whose time sums a
// fixed part, a tempo-synchronised part, random jitter and a sine sweep) and the
// MultiTap (an average of taps into the last 735 samples). Both keep their
// history in their own commands.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "audio/devices.h"
#include "audio/modulation.h"
#include "audio/noise_block.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "audio/audio_context.h"
#include "program/interpreter.h"

namespace fx {
namespace {

constexpr int64_t kDelayFrames = cmd::DelayLine::memoryLeft.count;
static_assert(DelayLineState::kFrames == kDelayFrames);
constexpr int64_t kDelayLeft = cmd::DelayLine::memoryLeft.offset;    // 44,100 f32 of left memory
constexpr int64_t kDelayRight = cmd::DelayLine::memoryRight.offset;  // 44,100 f32 of right memory
constexpr auto kDelayWritePosition = cmd::DelayLine::writePosition;
constexpr auto kDelaySweepCounter = cmd::DelayLine::sweepCounter;
constexpr auto kTapHistoryLeft = cmd::MultiTap::historyLeft;  // 735 s16 of the previous block
constexpr auto kTapHistoryRight = cmd::MultiTap::historyRight;
static_assert(kTapHistoryLeft.count == std::size(MultiTapState{}.historyLeft));
// A modulated tap count beyond this takes this many taps (bounded time per sample).
constexpr int32_t kMaxTaps = 4096;

}  // namespace

// The block goes in stages: into the memory four frames at a time, the delay
// of each sample (noise, sweep) and the read offsets it gives over arrays, and
// last the feedback itself, which stays serial: a short delay reads what the
// block's earlier samples wrote.
void ProcessDelayLineBlock(DelayLineState& s, const DelayLineParams& p, int16_t* block, int32_t frames) {
  uint8_t* const memoryLeft = s.memoryLeft;
  uint8_t* const memoryRight = s.memoryRight;
  const int64_t wp = s.writePosition;
  const float rowsDelay = s.rowsDelay;
  const int32_t cut = s.restartAt >= 0 && s.restartAt < frames ? static_cast<int32_t>(s.restartAt) : frames;
  const int64_t w0 = FloorModNear(wp, kDelayFrames);  // FloorMod(wp + i, kDelayFrames) at sample i = 0

  // The block goes into the memory first: each output is its input plus feedback.
  // The positions wrap at most once (frames <= kDelayFrames).
  for (int32_t i = 0; i < frames;) {
    const int64_t at = w0 + i < kDelayFrames ? w0 + i : w0 + i - kDelayFrames;
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(frames, i + (kDelayFrames - at)));
    uint8_t* left = memoryLeft + at * 4;
    uint8_t* right = memoryRight + at * 4;
    int32_t k = 0;
    for (; i + 4 <= end; i += 4, k += 4) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 2 * i));
      const __m128 low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));   // L0 R0 L1 R1
      const __m128 high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16));  // L2 R2 L3 R3
      _mm_storeu_ps(reinterpret_cast<float*>(left + k * 4), _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
      _mm_storeu_ps(reinterpret_cast<float*>(right + k * 4), _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; i < end; ++i, ++k) {
      WriteF32(left, k * 4, static_cast<float>(block[2 * i]));
      WriteF32(right, k * 4, static_cast<float>(block[2 * i + 1]));
    }
  }

  // The delay of each sample: the fixed and tempo parts, the jitter (a draw
  // for every sample, whatever J is), the sweep.
  float D[kBlockFrames];
  // The generator in a local: stores into the memory could be stores into
  // anything, which would send its state through memory each sample.
  NoiseGenerator noise = s.noise;
  const double counter = s.sweepCounter;
  {
    const Param& depth = p.sweepDepth;
    const Param& rate = p.sweepRate;
    // Without depth the sweep adds +0 (its factor lies in 0.25 .. 0.75): no sine needed.
    const bool swept = !(!depth.active && !rate.active && depth.values[0] == 0.0f && std::isfinite(rate.values[0]));
    int32_t r[kBlockFrames];
    NoiseDraws(noise, r, frames);
    float delayFill[kBlockFrames], jitterFill[kBlockFrames];
    const float* delay = BlockValues(p.delay, delayFill, frames);
    const float* J = BlockValues(p.jitter, jitterFill, frames);
    const float sweepless = swept ? -0.0f : 0.0f;  // x + -0 is x: the sweep's term follows below
    for (int32_t i = 0; i < frames; ++i)
      D[i] = ((delay[i] + rowsDelay) + static_cast<float>(r[i]) * 3.0518509e-5f * J[i]) + sweepless;
    if (swept) {
      for (int32_t i = 0; i < frames; ++i) {
        const float Sd = depth[i];
        const float Sr = rate[i];
        if (Sd != 0.0f || !std::isfinite(Sr)) {
          // The f32 product of sample count and rate, then the factor and the sine in
          // double; the sweep factor is rounded to f32 once.
          const double n = i < cut ? counter : 0.0;
          const double sweep = numeric::Sin(static_cast<double>(static_cast<float>(n * 735.0 + i) * Sr) * 1e-4);
          D[i] = static_cast<float>(sweep * 0.25 + 0.5) * Sd + D[i];
        } else {
          D[i] = D[i] + 0.0f;
        }
      }
    }
  }
  // How far back each channel reads: P + D and D - P (at least 0), truncated.
  int32_t backLeft[kBlockFrames], backRight[kBlockFrames];
  {
    float fill[kBlockFrames];
    const float* P = BlockValues(p.spread, fill, frames);
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
      const __m128 d = _mm_loadu_ps(D + i), spread = _mm_loadu_ps(P + i);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(backLeft + i), _mm_cvttps_epi32(_mm_add_ps(spread, d)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(backRight + i),
                       _mm_cvttps_epi32(_mm_max_ps(_mm_sub_ps(d, spread), _mm_setzero_ps())));
    }
    for (; i < frames; ++i) {
      backLeft[i] = TruncToInt(P[i] + D[i]);
      backRight[i] = TruncToInt(MaxF(D[i] - P[i], 0.0f));
    }
  }

  int64_t w = w0;  // FloorMod(wp + i, kDelayFrames) at sample i
  float feedbackFill[kBlockFrames];
  const float* feedback = BlockValues(p.feedback, feedbackFill, frames);
  for (int32_t i = 0; i < frames; ++i, w = w + 1 == kDelayFrames ? 0 : w + 1) {
    const float g = feedback[i];
    const int64_t at = w * 4;
    const int64_t readLeft = FloorModNear(w - backLeft[i], kDelayFrames) * 4;
    const int64_t readRight = FloorModNear(w - backRight[i], kDelayFrames) * 4;
    const float left = ShapeOf<kShapeClip>(ReadF32(memoryLeft, readLeft) * g + ReadF32(memoryLeft, at));
    WriteF32(memoryLeft, at, left);
    const float right = ShapeOf<kShapeClip>(ReadF32(memoryRight, readRight) * g + ReadF32(memoryRight, at));
    WriteF32(memoryRight, at, right);
    block[2 * i] = StoreLow16(left);
    block[2 * i + 1] = StoreLow16(right);
  }
  s.noise = noise;
  s.writePosition = FloorMod(wp + frames, kDelayFrames);
  s.sweepCounter = (cut < frames ? 0.0 : counter) + 1.0;
}

void DelayLineCommand(AudioContext& engine) {
  AudioState& audio = engine.audio;
  const MusicState& music = audio.music;
  uint8_t* q = engine.interp.cursor;
  const DeviceBlock device(engine, {.hasBypass = true, .bypass = cmd::DelayLine::bypass, .needsPattern = true,
                                    .gateBeforeChildren = true});
  int16_t* block = device.block;
  if (block == nullptr) return;

  const int32_t audioFrame = engine.timeline.audioFrame;
  const uint8_t* pattern = music.currentPattern;
  const float spr = 2646000.0f / static_cast<float>(Read(pattern, cmd::Pattern::speed) * music.tempo);
  DelayLineState s{.memoryLeft = q + kDelayLeft,
                   .memoryRight = q + kDelayRight,
                   .writePosition = Read(q, kDelayWritePosition),
                   .sweepCounter = Read(q, kDelaySweepCounter),
                   .noise = {.state = static_cast<uint32_t>(audioFrame)},
                   .rowsDelay = static_cast<float>(Read(q, cmd::DelayLine::delayRows)) * spr,
                   .restartAt = Read(pattern, cmd::Pattern::start) - static_cast<int64_t>(kBlockFrames) * audioFrame};
  const Param delay = BindParam(audio, q, cmd::DelayLine::delay);
  const Param feedback = BindParam(audio, q, cmd::DelayLine::feedback);
  const Param jitter = BindParam(audio, q, cmd::DelayLine::jitter);
  const Param sweepDepth = BindParam(audio, q, cmd::DelayLine::sweepDepth);
  const Param sweepRate = BindParam(audio, q, cmd::DelayLine::sweepRate);
  const Param spread = BindParam(audio, q, cmd::DelayLine::spread);
  ProcessDelayLineBlock(s, {delay, feedback, jitter, sweepDepth, sweepRate, spread}, block, kBlockFrames);

  audio.noise = s.noise;
  Write(q, kDelayWritePosition, static_cast<int32_t>(s.writePosition));
  Write(q, kDelaySweepCounter, s.sweepCounter);
}

void ProcessMultiTapBlock(MultiTapState& s, const MultiTapParams& p, int16_t* block, int32_t frames) {
  // The previous block followed by the current one; the state keeps the current one.
  float history[2][2 * kBlockFrames];
  for (int32_t i = 0; i < kBlockFrames; ++i) {
    history[0][i] = s.historyLeft[i];
    history[1][i] = s.historyRight[i];
  }
  int32_t f = 0;
  for (; f + 4 <= frames; f += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 2 * f));
    const __m128 low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));   // L0 R0 L1 R1
    const __m128 high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16));  // L2 R2 L3 R3
    _mm_storeu_ps(history[0] + kBlockFrames + f, _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(history[1] + kBlockFrames + f, _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  for (; f < frames; ++f) {
    history[0][kBlockFrames + f] = block[2 * f];
    history[1][kBlockFrames + f] = block[2 * f + 1];
  }
  for (int32_t i = 0; i < frames; ++i) {
    s.historyLeft[i] = block[2 * i];
    s.historyRight[i] = block[2 * i + 1];
  }
  const Param& taps = p.taps;
  const Param& spread = p.spread;
  const Param& gain = p.gain;
  if (!(taps.active || spread.active)) {
    // Every sample sums the same taps: tap by tap over the whole block, each
    // sample's sum still taken in tap order, the samples side by side.
    const float N = taps[0];
    const float reach = MaxF(MinF(spread[0], 735.0f), 0.0f);
    float sum[2][kBlockFrames] = {};
    for (int32_t k = 0; static_cast<float>(k) < N && k < kMaxTaps; ++k) {
      const int32_t back = TruncToInt(reach * (numeric::Sin(static_cast<float>(k)) + 1.0f) * 0.5f);
      for (int c = 0; c < 2; ++c) {
        const float* from = history[c] + kBlockFrames - back;
        float* to = sum[c];
        int32_t i = 0;
        for (; i + 4 <= frames; i += 4) _mm_storeu_ps(to + i, _mm_add_ps(_mm_loadu_ps(to + i), _mm_loadu_ps(from + i)));
        for (; i < frames; ++i) to[i] += from[i];
      }
    }
    if (!(N > 0.0f)) {
      for (int32_t i = 0; i < 2 * frames; ++i) block[i] = 0;
      return;
    }
    // Four frames at a time: the clipped value fits 16 bits, so the saturating
    // pack keeps the low 16 bits of the truncation.
    const float inverse = 1.0f / N;
    const __m128 lo = _mm_set1_ps(-32767.0f), hi = _mm_set1_ps(32767.0f), one = _mm_set1_ps(1.0f);
    float fill[kBlockFrames];
    const float* G = BlockValues(gain, fill, frames);
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
      const __m128 scale = _mm_add_ps(_mm_loadu_ps(G + i), one);
      const __m128 l = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(inverse), _mm_loadu_ps(sum[0] + i)), scale);
      const __m128 r = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(inverse), _mm_loadu_ps(sum[1] + i)), scale);
      const __m128i li = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(l, lo), hi));
      const __m128i ri = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(r, lo), hi));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 2 * i),
                       _mm_packs_epi32(_mm_unpacklo_epi32(li, ri), _mm_unpackhi_epi32(li, ri)));
    }
    for (; i < frames; ++i)
      for (int c = 0; c < 2; ++c) block[2 * i + c] = StoreLow16(ShapeOf<kShapeClip>(inverse * sum[c][i] * (G[i] + 1.0f)));
    return;
  }
  // sin(k) + 1 of the taps as far as they have been needed in this block.
  float tapSine[kMaxTaps];
  int32_t sines = 0;
  for (int32_t i = 0; i < frames; ++i) {
    const float N = taps[i];
    const float S = spread[i];
    const float G = gain[i];
    // No taps (or fewer than none): silence instead of a division by zero.
    if (!(N > 0.0f)) {
      block[2 * i] = 0;
      block[2 * i + 1] = 0;
      continue;
    }
    // Taps reach back at most one block; a negative spread reaches nowhere.
    const float reach = MaxF(MinF(S, 735.0f), 0.0f);
    float sumLeft = 0.0f, sumRight = 0.0f;
    for (int32_t k = 0; static_cast<float>(k) < N && k < kMaxTaps; ++k) {
      if (k == sines) tapSine[sines++] = numeric::Sin(static_cast<float>(k)) + 1.0f;
      const float d = reach * tapSine[k] * 0.5f;
      const int32_t j = kBlockFrames + i - TruncToInt(d);
      sumLeft += history[0][j];
      sumRight += history[1][j];
    }
    block[2 * i] = StoreLow16(ShapeOf<kShapeClip>((1.0f / N) * sumLeft * (G + 1.0f)));
    block[2 * i + 1] = StoreLow16(ShapeOf<kShapeClip>((1.0f / N) * sumRight * (G + 1.0f)));
  }
}

void MultiTapCommand(AudioContext& engine) {
  AudioState& audio = engine.audio;
  uint8_t* q = engine.interp.cursor;
  const DeviceBlock device(engine, EffectEntry(cmd::MultiTap::bypass));
  int16_t* block = device.block;
  if (block == nullptr) return;

  MultiTapState s;
  for (int32_t i = 0; i < kBlockFrames; ++i) {
    s.historyLeft[i] = Read(q, kTapHistoryLeft, i);
    s.historyRight[i] = Read(q, kTapHistoryRight, i);
  }
  const Param taps = BindParam(audio, q, cmd::MultiTap::taps);
  const Param spread = BindParam(audio, q, cmd::MultiTap::spread);
  const Param gain = BindParam(audio, q, cmd::MultiTap::gain);
  ProcessMultiTapBlock(s, {taps, spread, gain}, block, kBlockFrames);
  for (int32_t i = 0; i < kBlockFrames; ++i) {
    Write(q, kTapHistoryLeft, i, s.historyLeft[i]);
    Write(q, kTapHistoryRight, i, s.historyRight[i]);
  }
}

}  // namespace fx
