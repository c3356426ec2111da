// The Filter: a second-order recursive filter (low-pass, high-pass, band-pass,
// notch, peak, from the audio-EQ cookbook's bandwidth form) with an input drive,
// a waveshaper inside its feedback path and a dry mix. Inputs are remembered as
// f32 and outputs as 16-bit values inside the command.
#include <cmath>
#include <cstring>
#include <limits>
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

// The coefficients of every sample of a block whose parameters are modulated.
// Only samples whose parameters differ from the previous sample's are worked
// out (equal parameters give equal coefficients). The sin, cos, sinh and pow run
// one value at a time; the arithmetic around them runs over whole
// arrays, where the compiler uses vector instructions with the same results.
class BlockCoefficients {
 public:
  BlockCoefficients(uint8_t response, const Param& frequency, const Param& gain, const Param& bandwidth, Biquad* k,
                    int32_t frames) {
    if (response > 4) {
      for (int32_t i = 0; i < frames; ++i) k[i] = Biquad{};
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
    Scatter(k, frames);
  }

 private:
  // The samples to work out, with their parameters.
  void Gather(const Param& frequency, const Param& gain, const Param& bandwidth, int32_t frames) {
    float lastBw = 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
      const float bw = Bandwidth(bandwidth[i]);
      const bool same = i > 0 && frequency[i] == frequency[i - 1] && gain[i] == gain[i - 1] && bw == lastBw;
      lastBw = bw;
      if (same) continue;
      at_[n_] = static_cast<int16_t>(i);
      Fq_[n_] = frequency[i], Gd_[n_] = gain[i], bw_[n_] = bw;
      ++n_;
    }
  }

  // Each sample takes the coefficients last worked out at or before it.
  void Scatter(Biquad* k, int32_t frames) const {
    int32_t j = -1;
    for (int32_t i = 0; i < frames; ++i) {
      if (j + 1 < n_ && at_[j + 1] == i) ++j;
      k[i] = Biquad{b0_[j], b1_[j], b2_[j], a1_[j], a2_[j]};
    }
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

// The recursion over the block for both channels: with the coefficients of
// each sample when modulated, with k[0] throughout otherwise. out[c][i] is the
// shaped output of sample i.
template <uint8_t kShape, bool kModulated>
void Recursion(Channel* ch, const float (*x)[kBlockFrames], float (*out)[kBlockFrames], const Biquad* k,
               int32_t frames) {
  Channel L = ch[0], R = ch[1];
  for (int32_t i = 0; i < frames; ++i)
    Step<kShape>(L, R, k[kModulated ? i : 0], x[0][i], x[1][i], out[0][i], out[1][i]);
  ch[0] = L, ch[1] = R;
}

}  // namespace

void ProcessFilterBlock(FilterState& s, const FilterParams& p, int16_t* block, int32_t frames) {
  int16_t dry[kBlockFrames * 2];
  std::memcpy(dry, block, sizeof(int16_t) * 2 * frames);
  float x[2][kBlockFrames];
  // Loops over whole blocks take an unmodulated parameter's one value outside.
  const auto drive = [&](auto driveAt) {
    for (int32_t i = 0; i < frames; ++i) {
      const float d = driveAt(i) + 1.0f;
      x[0][i] = static_cast<float>(block[2 * i]) * d;
      x[1][i] = static_cast<float>(block[2 * i + 1]) * d;
    }
  };
  if (p.drive.active)
    drive([&](int32_t i) { return p.drive[i]; });
  else
    drive([d = p.drive[0]](int32_t) { return d; });

  // Modulated coefficients are worked out for the whole block first: those
  // computations do not depend on each other and overlap, while the recursion
  // is one long chain.
  const bool modulated = s.modulated;
  // Only what is written is read: k[0] for steady coefficients, every entry
  // when modulated; no initialisation of the 735 entries.
  union Coefficients735 {
    Coefficients735() {}
    Biquad at[kBlockFrames];
  } storage;
  Biquad* const k = storage.at;
  if (modulated) {
    BlockCoefficients(s.response, p.frequency, p.gain, p.bandwidth, k, frames);
  } else {
    k[0] = Coefficients(s.response, p.frequency[0], p.gain[0], Bandwidth(p.bandwidth[0]));
  }
  float y[2][kBlockFrames];
  Channel ch[2] = {s.channels[0], s.channels[1]};
  WithShape(s.shape, [&]<uint8_t kShape>() {
    if (modulated)
      Recursion<kShape, true>(ch, x, y, k, frames);
    else
      Recursion<kShape, false>(ch, x, y, k, frames);
  });
  s.channels[0] = ch[0], s.channels[1] = ch[1];

  // Four frames at a time: cvttps2dq truncates each lane as cvttss2si does
  // (0x80000000 for what does not fit), its low 16 bits sign-extended are the
  // 16-bit value, which packs without saturating.
  const auto low16 = [](__m128i t) { return _mm_srai_epi32(_mm_slli_epi32(t, 16), 16); };
  const auto mix = [&](auto dryAt) {
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
      const __m128 yL = _mm_loadu_ps(&y[0][i]), yR = _mm_loadu_ps(&y[1][i]);
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&dry[2 * i]));
      __m128i result[2];
      for (int h = 0; h < 2; ++h) {
        const __m128 shaped = h == 0 ? _mm_unpacklo_ps(yL, yR) : _mm_unpackhi_ps(yL, yR);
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
        const float out = static_cast<float>(StoreLow16(y[c][i]));
        block[2 * i + c] = StoreLow16(Lerp(out, static_cast<float>(dry[2 * i + c]), m));
      }
    }
  };
  if (p.dry.active)
    mix([&](int32_t i) { return p.dry[i]; });
  else
    mix([m = p.dry[0]](int32_t) { return m; });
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
