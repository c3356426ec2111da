// The Oscillator: the one generating device of a track. Five waveforms at the
// pitch of the note lane, with vibrato, key tracking and per-sample modulation,
// written mono into both channels of the track's block. Its two phases live in
// its command.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <limits>

#include "audio/devices.h"
#include "numeric/exp2.h"
#include "numeric/sin_array.h"
#include "numeric/sincos.h"
#include "audio/modulation.h"
#include "audio/noise_block.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "audio/audio_context.h"
#include "program/interpreter.h"

namespace fx {
namespace {

constexpr double kRadiansPerSampleHz = 0.00014247585730566893;  // 2 pi / 44,100
constexpr float kTwelfth = 0.0833333358f;                         // the f32 nearest 1 / 12
constexpr float kBaseHz = 16.351599f;                             // note value 0
constexpr int32_t kOscillatorFrequencySlot = rows::kOscillatorExtraSlots[0].value;

// std::floor and std::ceil without the library's call: below 2^23 in size the
// truncation (with the sign of x, so that -0 and the values between -1 and 0
// keep theirs) is exact and one step from the answer; beyond, every f32 is an
// integer, and the library answers there and for infinities and NaN.
inline float FloorOf(float x) {
  if (!(std::fabs(x) < 8388608.0f)) return std::floor(x);
  const float t = std::copysign(static_cast<float>(TruncToInt(x)), x);
  return t > x ? t - 1.0f : t;
}
inline float CeilOf(float x) {
  if (!(std::fabs(x) < 8388608.0f)) return std::ceil(x);
  const float t = std::copysign(static_cast<float>(TruncToInt(x)), x);
  return t < x ? t + 1.0f : t;
}

// A falling saw whose edge Q pulls toward 0.5, ring-modulated by harmonic Nh,
// given sin(-K / 2) and cos(-K Nh).
[[gnu::always_inline]] inline float SawOf(float K, float M, float La, float sineHalf, float cosineHarmonic) {
  const float Q = numeric::Pow(1.0f - std::fabs(sineHalf), MaxF(M, 0.0f));
  const float x = -K * 0.15915494f;
  const float S = Lerp(x - FloorOf(x), 0.5f, Q);  // the fraction of x
  const float U = cosineHarmonic * La;
  return (S - 0.5f) - (S * U * 0.007843138f - U * 0.003921569f);
}

[[gnu::always_inline]] inline float WaveOf(uint8_t waveform, float K, float M, float Nh, float La, float h,
                                           NoiseGenerator& noise) {
  switch (waveform) {
    case 0:
      return numeric::SinInline(K);
    case 1: {
      const int32_t r = noise.Next();
      return static_cast<float>((static_cast<double>(r % 32767) - 16383.5) * 6.103701895199438e-5);
    }
    case 2: {
      // Close to a cosine while M * M <= 2, approaching a triangle as M grows.
      const float m = 1.0f - 1.0f / MaxF(M * M, 2.0f);
      return (0.5f - numeric::CosInline(K * Nh) * La / 255.0f) * numeric::Asin(m * numeric::CosInline(K)) / m;
    }
    case 3:
      return SawOf(K, M, La, numeric::SinInline(-K / 2.0f), numeric::CosInline(-K * Nh));
    case 4: {
      // For large M a square wave whose duty cycle h sets, plus harmonic Nh near the edges.
      float sinK, cosK;
      numeric::SinCosInline(K, sinK, cosK);
      const float g = sinK + cosK - 4.0f * h;
      return numeric::Atan(g * M) + numeric::SinInline(K * Nh) * (La / 255.0f) * MinF(std::fabs(0.125f / numeric::Atan(g)), 1.0f);
    }
    default:
      return 0.0f;
  }
}

template <uint8_t kOp>
[[gnu::always_inline]] inline __m128 CombineOf4(__m128 a, __m128 b) {
  if constexpr (kOp == kCombineReplace) return b;
  if constexpr (kOp == kCombineAdd) return _mm_add_ps(a, b);
  if constexpr (kOp == kCombineSubtract) return _mm_sub_ps(a, b);
  if constexpr (kOp == kCombineMultiply) return _mm_mul_ps(a, b);
  if constexpr (kOp == kCombineDivide) return _mm_div_ps(a, b);
  return a;
}

// y = ClampF(V * (32767 w)) combined into both channels of each frame of the
// block, four frames at a time: MaxF and MinF are what maxps and minps do
// (the second operand when either is not a number), and the saturating pack
// with a floor of -32767 is ClampSample of the truncation (0x80000000 for a
// value that does not fit included).
template <uint8_t kOut>
void CombineIntoBlock(const float* w, const float* volume, int16_t* block, int32_t frames) {
  const __m128 scale = _mm_set1_ps(32767.0f), lo = _mm_set1_ps(-32767.0f), hi = _mm_set1_ps(32767.0f);
  int32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    const __m128 y = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(volume + i), _mm_mul_ps(scale, _mm_loadu_ps(w + i))), lo), hi);
    __m128i* at = reinterpret_cast<__m128i*>(block + 2 * i);
    const __m128i x = _mm_loadu_si128(at);
    const __m128 xLow = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));
    const __m128 xHigh = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16));
    const __m128i low = _mm_cvttps_epi32(CombineOf4<kOut>(xLow, _mm_unpacklo_ps(y, y)));
    const __m128i high = _mm_cvttps_epi32(CombineOf4<kOut>(xHigh, _mm_unpackhi_ps(y, y)));
    _mm_storeu_si128(at, _mm_max_epi16(_mm_packs_epi32(low, high), _mm_set1_epi16(-32767)));
  }
  for (; i < frames; ++i) {
    const float y = ClampF(volume[i] * (32767.0f * w[i]), -32767.0f, 32767.0f);
    for (int c = 0; c < 2; ++c) {
      int16_t& x = block[2 * i + c];
      x = static_cast<int16_t>(ClampSample(TruncToInt(CombineOf<kOut>(static_cast<float>(x), y))));
    }
  }
}

}  // namespace

float OscillatorWave(uint8_t waveform, float K, float M, float Nh, float La, float h, NoiseGenerator& noise) {
  return WaveOf(waveform, K, M, Nh, La, h, noise);
}

// The block goes in stages over arrays, each a short loop: the pitch u, the
// frequency terms (worked out again only where u changes), the frequency, the
// phases (whose sums stay serial), the waveform and the output. A pattern start
// inside the block (sample cut) resets the phases and the noise there.
void ProcessOscillatorBlock(OscillatorState& s, const OscillatorParams& p, int16_t* block, int32_t frames) {
  const int32_t cut = s.restartAt >= 0 && s.restartAt < frames ? static_cast<int32_t>(s.restartAt) : frames;
  const bool restarts = cut < frames;
  float fill[kBlockFrames];

  // u = N + 0.1 T, rounded once from double.
  float u[kBlockFrames];
  {
    const float* N = BlockValues(p.note, fill, frames);
    if (p.tune.active) {
      const float* T = p.tune.data;
      for (int32_t i = 0; i < frames; ++i)
        u[i] = static_cast<float>(static_cast<double>(N[i]) + 0.1 * static_cast<double>(T[i]));
    } else {
      // Four at a time: cvtps2pd, addpd and cvtpd2ps round as the scalar casts and sum.
      const double t = 0.1 * static_cast<double>(p.tune.values[0]);
      const __m128d tt = _mm_set1_pd(t);
      int32_t i = 0;
      for (; i + 4 <= frames; i += 4) {
        const __m128 n = _mm_loadu_ps(N + i);
        const __m128 low = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(n), tt));
        const __m128 high = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(n, n)), tt));
        _mm_storeu_ps(u + i, _mm_movelh_ps(low, high));
      }
      for (; i < frames; ++i) u[i] = static_cast<float>(static_cast<double>(N[i]) + t);
    }
  }

  // The pitch and key-tracking terms depend on u alone. The vibrato swing per
  // unit of depth (span) matters only with depth: without it the swing is 0
  // wherever span is finite, which it is while u / 12 + 1 / 12 < 127.
  const bool depth = p.vibratoDepth.active || p.vibratoDepth.values[0] != 0.0f;
  bool swings = depth;
  float base[kBlockFrames], span[kBlockFrames], kt[kBlockFrames];
  {
    const float keyAmount = s.keyTrackAmount, keyStart = s.keyTrackStart;
    float lastU = std::numeric_limits<float>::quiet_NaN();
    float b = 0.0f, sp = 0.0f, k = 1.0f;
    for (int32_t i = 0; i < frames; ++i) {
      // Four samples at a time while u holds still.
      const __m128 held = _mm_set1_ps(lastU);
      for (; i + 4 <= frames && _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(u + i), held)) == 0xF; i += 4) {
        _mm_storeu_ps(base + i, _mm_set1_ps(b));
        _mm_storeu_ps(span + i, _mm_set1_ps(sp));
        _mm_storeu_ps(kt + i, _mm_set1_ps(k));
      }
      if (i == frames) break;
      const float ui = u[i];
      if (!(ui == lastU)) {
        lastU = ui;
        b = kBaseHz * numeric::Exp2Inline(ui * kTwelfth);
        if (depth || !(ui * kTwelfth + kTwelfth < 127.0f)) {
          // Negative, without the 16.351599 factor: the vibrato swing in hertz per unit of depth.
          sp = numeric::Exp2Inline((ui - 1.0f) * kTwelfth) - numeric::Exp2Inline(ui * kTwelfth + kTwelfth);
          swings = true;
        } else {
          sp = 0.0f;
        }
        k = 1.0f / (MaxF(ui - keyStart, 0.0f) * keyAmount / 255.0f + 1.0f);
      }
      base[i] = b;
      span[i] = sp;
      kt[i] = k;
    }
  }

  // The vibrato's phase, and the frequency it swings.
  double vib = s.vibratoPhase;
  const float* freq = base;
  float swung[kBlockFrames];
  {
    const float* R6 = BlockValues(p.vibratoRate, fill, frames);
    if (swings) {
      float depthFill[kBlockFrames];
      const float* R5 = BlockValues(p.vibratoDepth, depthFill, frames);
      for (int32_t i = 0; i < frames; ++i) {
        if (i == cut) vib = 0.0;
        const float swing = span[i] * 0.2f * R5[i];
        // The sine of the double phase stays double: the sum is rounded once.
        swung[i] = swing == 0.0f ? base[i]
                                 : static_cast<float>(static_cast<double>(base[i]) +
                                                      numeric::Sin(vib) * static_cast<double>(swing));
        vib += static_cast<double>(R6[i]) * kRadiansPerSampleHz;
      }
      freq = swung;
    } else if (!p.vibratoRate.active) {
      // One step, summed sample by sample.
      const double step = static_cast<double>(R6[0]) * kRadiansPerSampleHz;
      const auto sum = [step](double v, int32_t n) {
        for (; n >= 4; n -= 4) v = (((v + step) + step) + step) + step;
        for (; n > 0; --n) v += step;
        return v;
      };
      vib = sum(vib, cut);
      if (restarts) vib = sum(0.0, frames - cut);
    } else {
      for (int32_t i = 0; i < cut; ++i) vib += static_cast<double>(R6[i]) * kRadiansPerSampleHz;
      if (restarts) vib = 0.0;
      for (int32_t i = cut; i < frames; ++i) vib += static_cast<double>(R6[i]) * kRadiansPerSampleHz;
    }
  }

  // F: the frequency read through its slot.
  float frequencies[kBlockFrames];
  const float* F = frequencies;
  {
    const Param& f = p.frequency;
    const float inv = f.inv;
    float* out = frequencies;
    if (!f.active && inv == 1.0f) {
      // freq * 1 is freq: its values come from arithmetic, never a signalling NaN.
      F = freq;
    } else if (!f.active) {
      for (int32_t i = 0; i < frames; ++i) out[i] = freq[i] * inv;
    } else {
      const float* lane = f.lane;
      WithCombine(f.op, [&]<uint8_t kOp>() {
        for (int32_t i = 0; i < frames; ++i) out[i] = CombineOf<kOp>(freq[i] * inv, lane[i] * inv);
      });
    }
  }

  // The phase at each sample, as the waveform reads it (noise reads none):
  // the steps side by side, their sum sample by sample.
  const uint8_t waveform = s.waveform;
  double phase = s.phase;
  float K[kBlockFrames];
  {
    double step[kBlockFrames];
    {
      const __m128d radians = _mm_set1_pd(kRadiansPerSampleHz);
      int32_t i = 0;
      for (; i + 4 <= frames; i += 4) {
        const __m128 f = _mm_loadu_ps(F + i);
        _mm_storeu_pd(step + i, _mm_mul_pd(_mm_cvtps_pd(f), radians));
        _mm_storeu_pd(step + i + 2, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), radians));
      }
      for (; i < frames; ++i) step[i] = static_cast<double>(F[i]) * kRadiansPerSampleHz;
    }
    const auto sum = [&](double v, int32_t from, int32_t to) {
      int32_t i = from;
      if (waveform == 1) {
        for (; i + 4 <= to; i += 4) v = (((v + step[i]) + step[i + 1]) + step[i + 2]) + step[i + 3];
        for (; i < to; ++i) v += step[i];
      } else {
        for (; i + 4 <= to; i += 4) {
          K[i] = static_cast<float>(v);
          v += step[i];
          K[i + 1] = static_cast<float>(v);
          v += step[i + 1];
          K[i + 2] = static_cast<float>(v);
          v += step[i + 2];
          K[i + 3] = static_cast<float>(v);
          v += step[i + 3];
        }
        for (; i < to; ++i) {
          K[i] = static_cast<float>(v);
          v += step[i];
        }
      }
      return v;
    };
    phase = sum(phase, 0, cut);
    if (restarts) phase = sum(0.0, cut, frames);
  }

  // The waveform.
  NoiseGenerator noise = s.noise;
  float w[kBlockFrames];
  if (waveform == 1) {
    int32_t r[kBlockFrames];
    NoiseDraws(noise, r, cut);
    if (restarts) {
      noise.Seed(0);
      NoiseDraws(noise, r + cut, frames - cut);
    }
    // (r - 16383.5) * 6.1037e-5 in double, rounded to f32: four at a time.
    int32_t i = 0;
    const __m128d half = _mm_set1_pd(16383.5), scale = _mm_set1_pd(6.103701895199438e-5);
    for (; i + 4 <= frames; i += 4) {
      const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
      const __m128d low = _mm_mul_pd(_mm_sub_pd(_mm_cvtepi32_pd(n), half), scale);
      const __m128d high = _mm_mul_pd(_mm_sub_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(n, _MM_SHUFFLE(1, 0, 3, 2))), half), scale);
      _mm_storeu_ps(w + i, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
    }
    for (; i < frames; ++i) w[i] = static_cast<float>((static_cast<double>(r[i]) - 16383.5) * 6.103701895199438e-5);
  } else {
    if (restarts) noise.Seed(0);
    const auto wave = [&]<uint8_t kWave>() {
      float shapeFill[kBlockFrames], colourFill[kBlockFrames], offsetFill[kBlockFrames];
      const float* P2 = BlockValues(p.shape, shapeFill, frames);
      const float* A4 = BlockValues(p.colour, colourFill, frames);
      const float* h = BlockValues(p.offset, offsetFill, frames);
      if constexpr (kWave == 3) {
        // The saw's sine and cosine over arrays first (the same values as inline).
        float half[kBlockFrames], harmonic[kBlockFrames];
        for (int32_t i = 0; i < frames; ++i) {
          half[i] = -K[i] / 2.0f;
          harmonic[i] = -K[i] * (kt[i] * CeilOf(P2[i]));
        }
        float sine[kBlockFrames], cosine[kBlockFrames];
        numeric::SinOrCosArray<false>(half, sine, frames);
        numeric::SinOrCosArray<true>(harmonic, cosine, frames);
        for (int32_t i = 0; i < frames; ++i) {
          const float M = kt[i] * P2[i], La = kt[i] * A4[i];
          w[i] = SawOf(K[i], M, La, sine[i], cosine[i]);
        }
      } else {
        for (int32_t i = 0; i < frames; ++i) {
          const float M = kt[i] * P2[i], Nh = kt[i] * CeilOf(P2[i]), La = kt[i] * A4[i];
          w[i] = WaveOf(kWave, K[i], M, Nh, La, h[i], noise);
        }
      }
    };
    switch (waveform) {
      case 0:
        numeric::SinOrCosArray<false>(K, w, frames);
        break;
      case 2: wave.template operator()<2>(); break;
      case 3: wave.template operator()<3>(); break;
      case 4: wave.template operator()<4>(); break;
      default:
        for (int32_t i = 0; i < frames; ++i) w[i] = 0.0f;
        break;
    }
  }

  const float* V = BlockValues(p.volume, fill, frames);
  WithCombine(s.outputOp, [&]<uint8_t kOut>() { CombineIntoBlock<kOut>(w, V, block, frames); });

  s.phase = phase;
  s.vibratoPhase = vib;
  s.noise = noise;
  s.restarted = s.restarted || restarts;
}

void OscillatorCommand(AudioContext& engine) {
  AudioState& audio = engine.audio;
  const MusicState& music = audio.music;
  uint8_t* q = engine.interp.cursor;
  const DeviceBlock device(engine, {.needsPattern = true, .gateBeforeChildren = true, .trackBlock = true});
  int16_t* block = device.block;
  if (block == nullptr) return;

  const TimelineClock& clock = engine.timeline;
  const int64_t patternStart = Read(music.currentPattern, cmd::Pattern::start);
  OscillatorState s{.phase = Read(q, cmd::Oscillator::phase),
                    .vibratoPhase = Read(q, cmd::Oscillator::vibratoPhase),
                    .noise = audio.noise,
                    .outputOp = Read(q, cmd::Oscillator::outputOp),
                    .waveform = Read(q, cmd::Oscillator::waveform),
                    .keyTrackAmount = static_cast<float>(Read(q, cmd::Oscillator::keyTrackAmount)),
                    .keyTrackStart = static_cast<float>(Read(q, cmd::Oscillator::keyTrackStart)),
                    .restartAt = patternStart - static_cast<int64_t>(kBlockFrames) * clock.audioFrame};
  const Param offset = BindParam(audio, q, cmd::Oscillator::offset);
  const Param shape = BindParam(audio, q, cmd::Oscillator::shape);
  const Param note = BindParam(audio, kNoteSlot, 0.0f, 1.0f);
  const Param tune = BindParam(audio, q, cmd::Oscillator::fineTune);
  const Param rate = BindParam(audio, q, cmd::Oscillator::vibratoRate);
  const Param depth = BindParam(audio, q, cmd::Oscillator::vibratoDepth);
  const Param frequency = BindParam(audio, kOscillatorFrequencySlot, 0.0f, 1.0f);
  const Param colour = BindParam(audio, q, cmd::Oscillator::colour);
  const Param volume = BindParam(audio, q, cmd::Oscillator::volume);
  ProcessOscillatorBlock(s, {offset, shape, note, tune, rate, depth, frequency, colour, volume}, block, kBlockFrames);

  audio.noise = s.noise;
  // A pattern start inside the block resets the stored phases even while the
  // clock stands; the phases advance in the command only while it runs.
  if (s.restarted) {
    Write(q, cmd::Oscillator::phase, 0.0);
    Write(q, cmd::Oscillator::vibratoPhase, 0.0);
  }
  if (clock.playing == 1 || clock.prerolling == 1) {
    Write(q, cmd::Oscillator::phase, s.phase);
    Write(q, cmd::Oscillator::vibratoPhase, s.vibratoPhase);
  }
}

}  // namespace fx
