// Waveshaper curves, the Shaper (gain into one curve) and the Saturator (a power
// curve blended into a sine soft-clipper).
#include <cmath>

#include "audio/devices.h"
#include "audio/modulation.h"
#include "program/bytes.h"
#include "program/engine.h"
#include "program/interpreter.h"

namespace fx {
namespace {

constexpr float kInvFullScale = 3.0518509e-5f;  // 1 / 32,767

}  // namespace

void ShaperCommand(Engine& engine) {
  AudioState& audio = engine.audio;
  const uint8_t* q = engine.interp.cursor;
  if (ReadU8(q, 5) != 0) return;
  DenormalsFlushed flush(audio.flushDenormals);
  ClearSlotFlags(audio);
  RunChildren(engine);
  if (!DeviceGate(engine)) return;
  int16_t* block = DeviceTarget(engine);
  if (block == nullptr) return;
  const uint8_t type = ReadU8(q, 1);
  const Param gain = BindParam(audio, 1, ReadU16(q, 2), 32.0f);
  const Param level = BindParam(audio, 2, ReadU8(q, 4), 255.0f);
  WithShape(type, [&]<uint8_t kShape>() {
    for (int32_t i = 0; i < kBlockFrames; ++i) {
      const float G = gain[i] + 1.0f;
      const float V = level[i];
      for (int c = 0; c < 2; ++c) {
        int16_t& x = block[2 * i + c];
        x = StoreLow16(ShapeOf<kShape>(static_cast<float>(x) * G) * V);
      }
    }
  });
}

void SaturatorCommand(Engine& engine) {
  AudioState& audio = engine.audio;
  const uint8_t* q = engine.interp.cursor;
  if (ReadU8(q, 7) != 0) return;
  DenormalsFlushed flush(audio.flushDenormals);
  ClearSlotFlags(audio);
  RunChildren(engine);
  if (!DeviceGate(engine)) return;
  int16_t* block = DeviceTarget(engine);
  if (block == nullptr) return;
  const Param drive = BindParam(audio, 0, ReadU8(q, 1), 255.0f);
  const Param bias = BindParam(audio, 1, ReadU8(q, 2), 255.0f);
  const Param exponent = BindParam(audio, 2, ReadS16(q, 3), 255.0f);
  const Param level = BindParam(audio, 3, ReadU8(q, 5), 255.0f);
  const Param mix = BindParam(audio, 4, ReadU8(q, 6), 255.0f);
  for (int32_t i = 0; i < kBlockFrames; ++i) {
    const float D = drive[i], B = bias[i], E = exponent[i], L = level[i], X = mix[i];
    const float g = 8.0f * D + 1.0f;
    const double power = static_cast<double>(E + 1.0f);
    for (int c = 0; c < 2; ++c) {
      int16_t& sample = block[2 * i + c];
      const float x = static_cast<float>(sample);
      const float magnitude = std::fabs(x * g * kInvFullScale + B);
      float p = power == 1.0 ? magnitude : static_cast<float>(std::pow(static_cast<double>(magnitude), power));
      if (x < 0.0f) p = -p;  // the sign of the input, not of the biased value
      const float y = ClampF(Lerp(std::sin(1.57f * p), p, X), -1.0f, 1.0f);
      sample = StoreLow16(y * (L * 32767.0f));
    }
  }
}

}  // namespace fx
