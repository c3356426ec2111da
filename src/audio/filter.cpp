// The Filter: a second-order recursive filter (low-pass, high-pass, band-pass,
// notch, peak, from the audio-EQ cookbook's bandwidth form) with an input drive,
// a waveshaper inside its feedback path and a dry mix. Inputs are remembered as
// f32 and outputs as 16-bit values inside the command.
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/devices.h"
#include "audio/modulation.h"
#include "program/bytes.h"
#include "program/engine.h"
#include "program/interpreter.h"

namespace fx {
namespace {

struct Biquad {
  float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;  // divided by a0
};

// The peak response's amplitude 10^(Gd / 40), kept for the gain it was last
// worked out for: a modulated filter's gain is usually constant.
struct PeakAmplitude {
  float gain = std::numeric_limits<float>::quiet_NaN();
  float A = 0.0f;

  float operator()(float Gd) {
    if (!(Gd == gain)) gain = Gd, A = std::pow(10.0f, Gd * 0.025f);
    return A;
  }
};

[[gnu::always_inline]] inline Biquad Coefficients(uint8_t response, float Fq, float Gd, float bw, PeakAmplitude& peak) {
  const float w = Fq * 1.4247585e-4f;  // 2 pi / 44,100
  const float sn = std::sin(w), cs = std::cos(w);
  const float alpha = sn * std::sinh(0.3465736f * bw * w / sn);  // 0.3465736 = ln 2 / 2
  float b0, b1, b2, a0 = 1.0f + alpha, a1 = -2.0f * cs, a2 = 1.0f - alpha;
  switch (response) {
    case 0:
      b0 = (1.0f - cs) / 2.0f, b1 = 1.0f - cs, b2 = (1.0f - cs) / 2.0f;
      break;
    case 1:
      b0 = (1.0f + cs) / 2.0f, b1 = -1.0f - cs, b2 = (1.0f + cs) / 2.0f;
      break;
    case 2:
      b0 = alpha, b1 = 0.0f, b2 = -alpha;
      break;
    case 3:
      b0 = 1.0f, b1 = -2.0f * cs, b2 = 1.0f;
      break;
    case 4: {
      const float A = peak(Gd);
      b0 = 1.0f + alpha * A, b1 = -2.0f * cs, b2 = 1.0f - alpha * A;
      a0 = 1.0f + alpha / A, a2 = 1.0f - alpha / A;
      break;
    }
    default:
      return Biquad{};  // responses above 4 pass the driven input through
  }
  return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// One channel's recursion state: inputs one, two and three samples back,
// outputs (as fed back) one and two samples back.
struct Channel {
  float x1, x2, x3, y1, y2;
};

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

// The recursion over the block for both channels, which are independent: their
// chains of operations interleave. out[c][i] is the shaped output of sample i.
// Modulated coefficients are worked out for the whole block first: those
// computations do not depend on each other and overlap, while the recursion is
// one long chain.
template <uint8_t kShape, bool kModulated>
void Recursion(Channel* ch, const float (*x)[kBlockFrames], float (*out)[kBlockFrames], uint8_t response,
               const Param& frequency, const Param& gain, const Param& bandwidth) {
  PeakAmplitude peak;
  Channel L = ch[0], R = ch[1];
  const auto bwAt = [&](int32_t i) { return MaxF(bandwidth[i] * (1.0f / 255.0f) + 1.0f, 0.01f); };
  if constexpr (kModulated) {
    Biquad k[kBlockFrames];
    k[0] = Coefficients(response, frequency[0], gain[0], bwAt(0), peak);
    for (int32_t i = 1; i < kBlockFrames; ++i) {
      const float Fq = frequency[i], Gd = gain[i], bw = bwAt(i);
      // Equal parameters give equal coefficients.
      if (Fq == frequency[i - 1] && Gd == gain[i - 1] && bw == bwAt(i - 1))
        k[i] = k[i - 1];
      else
        k[i] = Coefficients(response, Fq, Gd, bw, peak);
    }
    for (int32_t i = 0; i < kBlockFrames; ++i) Step<kShape>(L, R, k[i], x[0][i], x[1][i], out[0][i], out[1][i]);
  } else {
    const Biquad k = Coefficients(response, frequency[0], gain[0], bwAt(0), peak);
    for (int32_t i = 0; i < kBlockFrames; ++i) Step<kShape>(L, R, k, x[0][i], x[1][i], out[0][i], out[1][i]);
  }
  ch[0] = L, ch[1] = R;
}

}  // namespace

void FilterCommand(Engine& engine) {
  AudioState& audio = engine.audio;
  uint8_t* q = engine.interp.cursor;
  DenormalsFlushed flush(audio.flushDenormals);
  int16_t* block = EnterEffect(engine, 10);
  if (block == nullptr) return;

  int16_t dry[kBlockFrames * 2];
  std::memcpy(dry, block, sizeof(dry));
  if (std::isnan(ReadF32(q, 24)))
    for (int o = 24; o < 48; o += 4) WriteF32(q, o, 0.0f);
  Channel ch[2];
  for (int c = 0; c < 2; ++c) {
    const int at = c == 0 ? 12 : 18;
    ch[c].y2 = ReadS16(q, at);
    ch[c].y1 = ReadS16(q, at + 2);
    const int in = c == 0 ? 24 : 36;
    ch[c].x1 = ReadF32(q, in);
    ch[c].x2 = ReadF32(q, in + 4);
    ch[c].x3 = ReadF32(q, in + 8);
  }

  const int8_t driveByte = ReadS8(q, 8);
  const Param drive = BindParam(audio, 4, driveByte, driveByte >= 0 ? 16.0f : 127.0f);
  float x[2][kBlockFrames];
  for (int32_t i = 0; i < kBlockFrames; ++i) {
    const float d = drive[i] + 1.0f;
    x[0][i] = static_cast<float>(block[2 * i]) * d;
    x[1][i] = static_cast<float>(block[2 * i + 1]) * d;
  }

  bool modulated = false;
  for (int32_t k = 0; k <= 5; ++k) modulated = modulated || audio.Slot(k).active != 0;
  const uint8_t response = ReadU8(q, 1);
  const uint8_t shape = ReadU8(q, 9);
  const Param frequency = BindParam(audio, 1, ReadS16(q, 2), 1.0f);
  const Param gain = BindParam(audio, 2, ReadS16(q, 4), 1.0f);
  const Param bandwidth = BindParam(audio, 3, ReadS16(q, 6), 1.0f);
  float y[2][kBlockFrames];
  WithShape(shape, [&]<uint8_t kShape>() {
    if (modulated)
      Recursion<kShape, true>(ch, x, y, response, frequency, gain, bandwidth);
    else
      Recursion<kShape, false>(ch, x, y, response, frequency, gain, bandwidth);
  });

  const Param dryAmount = BindParam(audio, 7, ReadU8(q, 11), 255.0f);
  for (int32_t i = 0; i < kBlockFrames; ++i) {
    const float m = dryAmount[i];
    for (int c = 0; c < 2; ++c) {
      const float out = static_cast<float>(StoreLow16(y[c][i]));
      block[2 * i + c] = StoreLow16(Lerp(out, static_cast<float>(dry[2 * i + c]), m));
    }
  }
  for (int c = 0; c < 2; ++c) {
    const int at = c == 0 ? 12 : 18;
    WriteS16(q, at, StoreLow16(ch[c].y2));
    WriteS16(q, at + 2, StoreLow16(ch[c].y1));
    const int in = c == 0 ? 24 : 36;
    WriteF32(q, in, ch[c].x1);
    WriteF32(q, in + 4, ch[c].x2);
    WriteF32(q, in + 8, ch[c].x3);
  }
}

}  // namespace fx
