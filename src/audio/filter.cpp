// The Filter: a second-order recursive filter (low-pass, high-pass, band-pass,
// notch, peak, from the audio-EQ cookbook's bandwidth form) with an input drive,
// a waveshaper inside its feedback path and a dry mix. Inputs are remembered as
// f32 and outputs as 16-bit values inside the command.
#include <cmath>
#include <cstring>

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

Biquad Coefficients(uint8_t response, float Fq, float Gd, float bw) {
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
      const float A = std::pow(10.0f, Gd * 0.025f);
      b0 = 1.0f + alpha * A, b1 = -2.0f * cs, b2 = 1.0f - alpha * A;
      a0 = 1.0f + alpha / A, a2 = 1.0f - alpha / A;
      break;
    }
    default:
      return Biquad{};  // responses above 4 pass the driven input through
  }
  return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// One channel's recursion state across the block.
struct Channel {
  float x1, x2, x3;  // inputs one, two and three samples back
  float y[kBlockFrames + 2];  // y[0], y[1]: outputs two and one samples back at the block start
};

}  // namespace

void FilterCommand(Engine& engine) {
  AudioState& audio = engine.audio;
  uint8_t* q = engine.interp.cursor;
  if (ReadU8(q, 10) != 0) return;
  DenormalsFlushed flush(audio.flushDenormals);
  ClearSlotFlags(audio);
  RunChildren(engine);
  if (!DeviceGate(engine)) return;
  int16_t* block = DeviceTarget(engine);
  if (block == nullptr) return;

  int16_t dry[kBlockFrames * 2];
  std::memcpy(dry, block, sizeof(dry));
  if (std::isnan(ReadF32(q, 24)))
    for (int o = 24; o < 48; o += 4) WriteF32(q, o, 0.0f);
  Channel ch[2];
  for (int c = 0; c < 2; ++c) {
    const int at = c == 0 ? 12 : 18;
    ch[c].y[0] = ReadS16(q, at);
    ch[c].y[1] = ReadS16(q, at + 2);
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
  Biquad k;
  float lastFq = 0.0f, lastGd = 0.0f, lastBw = 0.0f;
  WithShape(shape, [&]<uint8_t kShape>() {
    for (int32_t i = 0; i < kBlockFrames; ++i) {
      if (i == 0 || modulated) {
        const float Fq = frequency[i], Gd = gain[i];
        const float bw = MaxF(bandwidth[i] * (1.0f / 255.0f) + 1.0f, 0.01f);
        // Equal parameters give equal coefficients: recompute only on a change.
        if (i == 0 || !(Fq == lastFq && Gd == lastGd && bw == lastBw)) {
          k = Coefficients(response, Fq, Gd, bw);
          lastFq = Fq, lastGd = Gd, lastBw = bw;
        }
      }
      for (int c = 0; c < 2; ++c) {
        Channel& s = ch[c];
        const float in = x[c][i];
        const float y = k.b0 * in + k.b1 * s.x1 + k.b2 * s.x2 - k.a1 * s.y[i + 1] - k.a2 * s.y[i];
        s.x3 = s.x2;
        s.x2 = s.x1;
        s.x1 = in;
        // The shaped value is what the recursion feeds back.
        s.y[i + 2] = ShapeOf<kShape>(y);
      }
    }
  });

  const Param dryAmount = BindParam(audio, 7, ReadU8(q, 11), 255.0f);
  for (int32_t i = 0; i < kBlockFrames; ++i) {
    const float m = dryAmount[i];
    for (int c = 0; c < 2; ++c) {
      const float y = static_cast<float>(StoreLow16(ch[c].y[i + 2]));
      block[2 * i + c] = StoreLow16(Lerp(y, static_cast<float>(dry[2 * i + c]), m));
    }
  }
  for (int c = 0; c < 2; ++c) {
    const int at = c == 0 ? 12 : 18;
    WriteS16(q, at, StoreLow16(ch[c].y[kBlockFrames]));
    WriteS16(q, at + 2, StoreLow16(ch[c].y[kBlockFrames + 1]));
    const int in = c == 0 ? 24 : 36;
    WriteF32(q, in, ch[c].x1);
    WriteF32(q, in + 4, ch[c].x2);
    WriteF32(q, in + 8, ch[c].x3);
  }
}

}  // namespace fx
