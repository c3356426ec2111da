// The Filter: a second-order recursive filter (low-pass, high-pass, band-pass,
// notch, peak, from the audio-EQ cookbook's bandwidth form) with an input drive,
// a waveshaper inside its feedback path and a dry mix. Inputs are remembered as
// f32 and outputs as 16-bit values inside the command.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "audio/devices.h"
#include "numeric/sincos.h"
#include "numeric/sinh.h"
#include "audio/modulation.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "audio/audio_context.h"
#include "program/interpreter.h"

namespace fx {
namespace {

// The filter's memory in its command: outputs two and one samples back per
// channel, inputs one to three samples back, left then right.
constexpr Field<int16_t> kOutputState[2][2] = {{cmd::Filter::outLeft2, cmd::Filter::outLeft1},
                                               {cmd::Filter::outRight2, cmd::Filter::outRight1}};
constexpr Field<float> kInputState[6] = {cmd::Filter::inLeft1,  cmd::Filter::inLeft2,  cmd::Filter::inLeft3,
                                         cmd::Filter::inRight1, cmd::Filter::inRight2, cmd::Filter::inRight3};

struct Biquad {
  float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;  // divided by a0
};

// The peak response's amplitude 10^(Gd / 40), kept for the gain it was last
// worked out for: a modulated filter's gain is usually constant.
struct PeakAmplitude {
  float gain = std::numeric_limits<float>::quiet_NaN();
  float A = 0.0f;

  float operator()(float Gd) {
    if (!(Gd == gain)) gain = Gd, A = numeric::Pow(10.0f, Gd * 0.025f);
    return A;
  }
};

float Bandwidth(float parameter) { return MaxF(parameter * (1.0f / 255.0f) + 1.0f, 0.01f); }

// The coefficients of response kResponse from cos w, alpha and (for the peak)
// its amplitude A, divided by a0.
template <uint8_t kResponse>
[[gnu::always_inline]] inline Biquad Normalised(float cs, float alpha, float A) {
  float b0, b1, b2, a0 = 1.0f + alpha, a1 = -2.0f * cs, a2 = 1.0f - alpha;
  if constexpr (kResponse == 0) {
    b0 = (1.0f - cs) / 2.0f, b1 = 1.0f - cs, b2 = (1.0f - cs) / 2.0f;
  } else if constexpr (kResponse == 1) {
    b0 = (1.0f + cs) / 2.0f, b1 = -1.0f - cs, b2 = (1.0f + cs) / 2.0f;
  } else if constexpr (kResponse == 2) {
    b0 = alpha, b1 = 0.0f, b2 = -alpha;
  } else if constexpr (kResponse == 3) {
    b0 = 1.0f, b1 = -2.0f * cs, b2 = 1.0f;
  } else {
    b0 = 1.0f + alpha * A, b1 = -2.0f * cs, b2 = 1.0f - alpha * A;
    a0 = 1.0f + alpha / A, a2 = 1.0f - alpha / A;
  }
  return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// Calls f.template operator()<kResponse>() for responses 0 .. 4.
template <typename F>
void WithResponse(uint8_t response, F&& f) {
  switch (response) {
    case 0: return f.template operator()<0>();
    case 1: return f.template operator()<1>();
    case 2: return f.template operator()<2>();
    case 3: return f.template operator()<3>();
    case 4: return f.template operator()<4>();
  }
}

// sin w, cos w and alpha of a frequency and a bandwidth.
struct Angle {
  float sn, cs, alpha;
};
[[gnu::always_inline]] inline Angle AngleOf(float Fq, float bw) {
  const float w = Fq * 1.4247585e-4f;  // 2 pi / 44,100
  float sn, cs;
  numeric::SinCosInline(w, sn, cs);
  return {sn, cs, sn * numeric::SinhInline(0.3465736f * bw * w / sn)};  // 0.3465736 = ln 2 / 2
}

// The coefficients of constant parameters; responses above 4 pass the driven
// input through.
Biquad Coefficients(uint8_t response, float Fq, float Gd, float bw) {
  Biquad k;
  WithResponse(response, [&]<uint8_t kResponse>() {
    const Angle a = AngleOf(Fq, bw);
    k = Normalised<kResponse>(a.cs, a.alpha, kResponse == 4 ? PeakAmplitude()(Gd) : 0.0f);
  });
  return k;
}

// The coefficients of a block as runs of samples that share them: run j holds
// from sample at[j] up to the next run's start (the first run starts at 0).
struct CoefficientRuns {
  int32_t n = 0;
  const int16_t* at = nullptr;
  const float *b0 = nullptr, *b1 = nullptr, *b2 = nullptr, *a1 = nullptr, *a2 = nullptr;
};

// The coefficients of a block whose parameters are modulated. Only samples
// whose parameters differ from the previous sample's are worked out (equal
// parameters give equal coefficients); each starts a run. The sin, cos, sinh
// and pow run one value at a time; the arithmetic around them runs over whole
// arrays, where the compiler uses vector instructions with the same results.
class BlockCoefficients {
 public:
  BlockCoefficients(uint8_t response, const Param& frequency, const Param& gain, const Param& bandwidth,
                    int32_t frames) {
    if (response > 4) {  // the driven input passes through
      at_[0] = 0, n_ = 1;
      const Biquad k;
      b0_[0] = k.b0, b1_[0] = k.b1, b2_[0] = k.b2, a1_[0] = k.a1, a2_[0] = k.a2;
      return;
    }
    Gather(frequency, gain, bandwidth, frames);
    // AngleOf in steps, each over the whole array.
    for (int32_t j = 0; j < n_; ++j) w_[j] = Fq_[j] * 1.4247585e-4f;
    numeric::SinCosArray(w_, sn_, cs_, n_);
    for (int32_t j = 0; j < n_; ++j) alpha_[j] = 0.3465736f * bw_[j] * w_[j] / sn_[j];
    numeric::SinhArray(alpha_, alpha_, n_);
    for (int32_t j = 0; j < n_; ++j) alpha_[j] = sn_[j] * alpha_[j];
    if (response == 4) {
      PeakAmplitude peak;
      for (int32_t j = 0; j < n_; ++j) A_[j] = peak(Gd_[j]);
    }
    WithResponse(response, [&]<uint8_t kResponse>() {
      for (int32_t j = 0; j < n_; ++j) {
        const Biquad b = Normalised<kResponse>(cs_[j], alpha_[j], kResponse == 4 ? A_[j] : 0.0f);
        b0_[j] = b.b0, b1_[j] = b.b1, b2_[j] = b.b2, a1_[j] = b.a1, a2_[j] = b.a2;
      }
    });
  }

  CoefficientRuns Runs() const { return {n_, at_, b0_, b1_, b2_, a1_, a2_}; }

 private:
  // The samples to work out, with their parameters: the first, and each whose
  // frequency, gain or bandwidth is not equal to the previous sample's (a
  // value that is not a number equals nothing). Four samples are compared at
  // a time; where all four differ, as under a moving envelope, they are taken
  // at once.
  void Gather(const Param& frequency, const Param& gain, const Param& bandwidth, int32_t frames) {
    float bw[kBlockFrames];
    for (int32_t i = 0; i < frames; ++i) bw[i] = Bandwidth(bandwidth[i]);
    const auto four = [](const Param& p, int32_t i) {
      return p.mask != 0 ? _mm_loadu_ps(p.data + i) : _mm_set1_ps(p.data[0]);
    };
    const auto take = [&](int32_t i) {
      at_[n_] = static_cast<int16_t>(i);
      Fq_[n_] = frequency[i], Gd_[n_] = gain[i], bw_[n_] = bw[i];
      ++n_;
    };
    if (frames > 0) take(0);
    int32_t i = 1;
    for (; i + 4 <= frames; i += 4) {
      const __m128 f = four(frequency, i), g = four(gain, i), b = _mm_loadu_ps(bw + i);
      const __m128 differ = _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(f, four(frequency, i - 1)), _mm_cmpneq_ps(g, four(gain, i - 1))),
                                      _mm_cmpneq_ps(b, _mm_loadu_ps(bw + i - 1)));
      const int changed = _mm_movemask_ps(differ);
      if (changed == 0xF) {
        for (int32_t l = 0; l < 4; ++l) at_[n_ + l] = static_cast<int16_t>(i + l);
        _mm_storeu_ps(Fq_ + n_, f), _mm_storeu_ps(Gd_ + n_, g), _mm_storeu_ps(bw_ + n_, b);
        n_ += 4;
      } else {
        for (int32_t l = 0; l < 4; ++l)
          if (changed & (1 << l)) take(i + l);
      }
    }
    for (; i < frames; ++i)
      if (!(frequency[i] == frequency[i - 1] && gain[i] == gain[i - 1] && bw[i] == bw[i - 1])) take(i);
  }

  int32_t n_ = 0;
  int16_t at_[kBlockFrames];
  float Fq_[kBlockFrames], Gd_[kBlockFrames], bw_[kBlockFrames], A_[kBlockFrames];
  float w_[kBlockFrames], sn_[kBlockFrames], cs_[kBlockFrames], alpha_[kBlockFrames];
  float b0_[kBlockFrames], b1_[kBlockFrames], b2_[kBlockFrames], a1_[kBlockFrames], a2_[kBlockFrames];
};

using Channel = FilterChannel;

// One sample of the recursion for both channels, which are independent: their
// chains of operations interleave.
template <uint8_t kShape>
[[gnu::always_inline]] inline void Step(Channel& L, Channel& R, const Biquad& k, float inL, float inR, float& outL,
                                        float& outR) {
  const float yL = k.b0 * inL + k.b1 * L.x1 + k.b2 * L.x2 - k.a1 * L.y1 - k.a2 * L.y2;
  const float yR = k.b0 * inR + k.b1 * R.x1 + k.b2 * R.x2 - k.a1 * R.y1 - k.a2 * R.y2;
  L.x3 = L.x2, L.x2 = L.x1, L.x1 = inL;
  R.x3 = R.x2, R.x2 = R.x1, R.x1 = inR;
  // The shaped value is what the recursion feeds back.
  const float sL = ShapeOf<kShape>(yL), sR = ShapeOf<kShape>(yR);
  L.y2 = L.y1, L.y1 = sL;
  R.y2 = R.y1, R.y1 = sR;
  outL = sL, outR = sR;
}

// The curves that shape both channels in one vector: lanes 0 and 1 are left
// and right, each lane computed as ShapeOf computes it.
template <uint8_t kShape>
constexpr bool kShapesAsPair = kShape == kShapeClip || kShape == kShapeTanh || kShape == kShapeNone;

template <uint8_t kShape>
[[gnu::always_inline]] inline __m128 ShapePair(__m128 y) {
  if constexpr (kShape == kShapeClip) {
    // maxps and minps give their second operand when the first is not a
    // number, as MaxF and MinF do.
    return _mm_min_ps(_mm_max_ps(y, _mm_set1_ps(-32767.0f)), _mm_set1_ps(32767.0f));
  } else if constexpr (kShape == kShapeTanh) {
    return _mm_mul_ps(_mm_set1_ps(32767.0f), TanhPair(_mm_mul_ps(y, _mm_set1_ps(3.0518509e-5f))));
  } else {
    return y;
  }
}

// Two f32 values at p as lanes 0 and 1, and back.
[[gnu::always_inline]] inline __m128 LoadPair(const float* p) {
  return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
[[gnu::always_inline]] inline void StorePair(float* p, __m128 v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
}

// The recursion over the block for both channels, x and y interleaved as the
// block is (left, right): y[2 i + c] is the shaped output of sample i.
template <uint8_t kShape>
void Recursion(Channel* ch, const float* x, float* y, const CoefficientRuns& k, int32_t frames) {
  if constexpr (kShapesAsPair<kShape>) {
    __m128 x1 = _mm_setr_ps(ch[0].x1, ch[1].x1, 0, 0), x2 = _mm_setr_ps(ch[0].x2, ch[1].x2, 0, 0);
    __m128 x3 = _mm_setr_ps(ch[0].x3, ch[1].x3, 0, 0);
    __m128 y1 = _mm_setr_ps(ch[0].y1, ch[1].y1, 0, 0), y2 = _mm_setr_ps(ch[0].y2, ch[1].y2, 0, 0);
    for (int32_t j = 0; j < k.n; ++j) {
      const int32_t end = j + 1 < k.n ? k.at[j + 1] : frames;
      const __m128 b0 = _mm_set1_ps(k.b0[j]), b1 = _mm_set1_ps(k.b1[j]), b2 = _mm_set1_ps(k.b2[j]);
      const __m128 a1 = _mm_set1_ps(k.a1[j]), a2 = _mm_set1_ps(k.a2[j]);
      for (int32_t i = k.at[j]; i < end; ++i) {
        const __m128 in = LoadPair(x + 2 * i);
        __m128 v = _mm_add_ps(_mm_mul_ps(b0, in), _mm_mul_ps(b1, x1));
        v = _mm_sub_ps(_mm_add_ps(v, _mm_mul_ps(b2, x2)), _mm_mul_ps(a1, y1));
        v = _mm_sub_ps(v, _mm_mul_ps(a2, y2));
        x3 = x2, x2 = x1, x1 = in;
        const __m128 s = ShapePair<kShape>(v);
        y2 = y1, y1 = s;
        StorePair(y + 2 * i, s);
      }
    }
    alignas(16) float v[5][4];
    _mm_store_ps(v[0], x1), _mm_store_ps(v[1], x2), _mm_store_ps(v[2], x3);
    _mm_store_ps(v[3], y1), _mm_store_ps(v[4], y2);
    for (int c = 0; c < 2; ++c) ch[c] = Channel{v[0][c], v[1][c], v[2][c], v[3][c], v[4][c]};
  } else {
    Channel L = ch[0], R = ch[1];
    for (int32_t j = 0; j < k.n; ++j) {
      const int32_t end = j + 1 < k.n ? k.at[j + 1] : frames;
      const Biquad b{k.b0[j], k.b1[j], k.b2[j], k.a1[j], k.a2[j]};
      for (int32_t i = k.at[j]; i < end; ++i) Step<kShape>(L, R, b, x[2 * i], x[2 * i + 1], y[2 * i], y[2 * i + 1]);
    }
    ch[0] = L, ch[1] = R;
  }
}

}  // namespace

void ProcessFilterBlock(FilterState& s, const FilterParams& p, int16_t* block, int32_t frames) {
  int16_t dry[kBlockFrames * 2];
  std::memcpy(dry, block, sizeof(int16_t) * 2 * frames);
  float x[2 * kBlockFrames];
  // Loops over whole blocks take an unmodulated parameter's one value outside.
  const auto drive = [&](auto driveAt) {
    for (int32_t i = 0; i < frames; ++i) {
      const float d = driveAt(i) + 1.0f;
      x[2 * i] = static_cast<float>(block[2 * i]) * d;
      x[2 * i + 1] = static_cast<float>(block[2 * i + 1]) * d;
    }
  };
  if (p.drive.active)
    drive([&](int32_t i) { return p.drive[i]; });
  else
    drive([d = p.drive[0]](int32_t) { return d; });

  // Modulated coefficients are worked out for the whole block first: those
  // computations do not depend on each other and overlap, while the recursion
  // is one long chain. Steady ones are one run.
  const int16_t steadyStart = 0;
  Biquad steady;
  CoefficientRuns runs{1, &steadyStart, &steady.b0, &steady.b1, &steady.b2, &steady.a1, &steady.a2};
  // Only what the recursion reads is written: no initialisation of the arrays
  // (std::optional here made the whole filter about 40 % dearer in instructions).
  union Modulated {
    Modulated() {}
    BlockCoefficients block;
  } modulated;
  if (s.modulated) {
    new (&modulated.block) BlockCoefficients(s.response, p.frequency, p.gain, p.bandwidth, frames);
    runs = modulated.block.Runs();
  } else {
    steady = Coefficients(s.response, p.frequency[0], p.gain[0], Bandwidth(p.bandwidth[0]));
  }
  float y[2 * kBlockFrames];
  WithShape(s.shape, [&]<uint8_t kShape>() { Recursion<kShape>(s.channels, x, y, runs, frames); });

  // Four frames at a time: cvttps2dq truncates each lane as cvttss2si does
  // (0x80000000 for what does not fit), its low 16 bits sign-extended are the
  // 16-bit value, which packs without saturating.
  const auto low16 = [](__m128i t) { return _mm_srai_epi32(_mm_slli_epi32(t, 16), 16); };
  const auto mix = [&](auto dryAt) {
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&dry[2 * i]));
      __m128i result[2];
      for (int h = 0; h < 2; ++h) {
        const __m128 shaped = _mm_loadu_ps(&y[2 * i + 4 * h]);
        const __m128 out = _mm_cvtepi32_ps(low16(_mm_cvttps_epi32(shaped)));
        const __m128i dryWide = _mm_srai_epi32(h == 0 ? _mm_unpacklo_epi16(d, d) : _mm_unpackhi_epi16(d, d), 16);
        const float m0 = dryAt(i + 2 * h), m1 = dryAt(i + 2 * h + 1);
        const __m128 m = _mm_setr_ps(m0, m0, m1, m1);
        const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), m), out),
                                    _mm_mul_ps(m, _mm_cvtepi32_ps(dryWide)));
        result[h] = low16(_mm_cvttps_epi32(v));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&block[2 * i]), _mm_packs_epi32(result[0], result[1]));
    }
    for (; i < frames; ++i) {
      const float m = dryAt(i);
      for (int c = 0; c < 2; ++c) {
        const float out = static_cast<float>(StoreLow16(y[2 * i + c]));
        block[2 * i + c] = StoreLow16(Lerp(out, static_cast<float>(dry[2 * i + c]), m));
      }
    }
  };
  if (p.dry.active) {
    mix([&](int32_t i) { return p.dry[i]; });
  } else if (p.dry[0] == 0.0f) {
    // No dry signal: 1 x out + 0 x dry is out itself, whose truncation is the
    // 16-bit value it came from.
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
      const __m128i lo = low16(_mm_cvttps_epi32(_mm_loadu_ps(&y[2 * i])));
      const __m128i hi = low16(_mm_cvttps_epi32(_mm_loadu_ps(&y[2 * i + 4])));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&block[2 * i]), _mm_packs_epi32(lo, hi));
    }
    for (int32_t j = 2 * i; j < 2 * frames; ++j) block[j] = StoreLow16(y[j]);
  } else {
    mix([m = p.dry[0]](int32_t) { return m; });
  }
}

void FilterCommand(AudioContext& engine) {
  AudioState& audio = engine.audio;
  uint8_t* q = engine.interp.cursor;
  const DeviceBlock device(engine, EffectEntry(cmd::Filter::bypass));
  int16_t* block = device.block;
  if (block == nullptr) return;

  FilterState s{.channels = {}, .response = Read(q, cmd::Filter::response), .shape = Read(q, cmd::Filter::shape)};
  // Inputs that are not a number (a fresh command) start at zero.
  const bool fresh = std::isnan(Read(q, cmd::Filter::inLeft1));
  for (int c = 0; c < 2; ++c) {
    FilterChannel& ch = s.channels[c];
    ch.y2 = Read(q, kOutputState[c][0]);
    ch.y1 = Read(q, kOutputState[c][1]);
    ch.x1 = fresh ? 0.0f : Read(q, kInputState[3 * c]);
    ch.x2 = fresh ? 0.0f : Read(q, kInputState[3 * c + 1]);
    ch.x3 = fresh ? 0.0f : Read(q, kInputState[3 * c + 2]);
  }
  for (int32_t k = 0; k <= 5; ++k) s.modulated = s.modulated || audio.Slot(k).active != 0;

  const int8_t driveByte = Read(q, cmd::Filter::drive);
  const Param drive = BindParam(audio, cmd::Filter::drive.slot, driveByte, driveByte >= 0 ? cmd::Filter::drive.scale : 127.0f);
  const Param frequency = BindParam(audio, q, cmd::Filter::frequency);
  const Param gain = BindParam(audio, q, cmd::Filter::gain);
  const Param bandwidth = BindParam(audio, q, cmd::Filter::bandwidth);
  const Param dryAmount = BindParam(audio, q, cmd::Filter::dry);
  ProcessFilterBlock(s, {drive, frequency, gain, bandwidth, dryAmount}, block, kBlockFrames);

  for (int c = 0; c < 2; ++c) {
    const FilterChannel& ch = s.channels[c];
    Write(q, kOutputState[c][0], StoreLow16(ch.y2));
    Write(q, kOutputState[c][1], StoreLow16(ch.y1));
    Write(q, kInputState[3 * c], ch.x1);
    Write(q, kInputState[3 * c + 1], ch.x2);
    Write(q, kInputState[3 * c + 2], ch.x3);
  }
}

}  // namespace fx
