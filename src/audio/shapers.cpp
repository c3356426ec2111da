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

// Curves 3 and 5 divide by the input; at (or vanishingly near) 0 they give 0,
// their limit, instead of the quotient's NaN.
constexpr float kTinyInput = 1e-30f;

// Shared preconditions of the effects after their children have run.
bool EffectGate(const Engine& engine) { return DeviceGate(engine); }

}  // namespace

float Shape(uint8_t type, float x) {
  switch (type) {
    case kShapeClip:
      return ClampF(x, -32767.0f, 32767.0f);
    case kShapeFold:
      if (x >= -32767.0f && x <= 32767.0f) return x;
      // The excess folds back and forth between the two limits.
      return std::fabs(std::fabs(std::fmod(x - 32767.0f, 131068.0f)) - 65534.0f) - 32767.0f;
    case kShapeTanh:
      return 32767.0f * TanhF(x * kInvFullScale);
    case kShapeSine:
      if (std::fabs(x) < kTinyInput) return 0.0f;
      return std::sin(x * x * 9.313794e-10f) * (1073676288.0f / x);
    case kShapeWarm: {
      const float w = x * kInvFullScale;
      const float v = x * x * 1.5522991e-10f;
      return (2.0f * TanhF(w) + std::atan2(std::sin(v), std::cos(v) + 1.51f)) * 8191.75f;
    }
    case kShapeBright: {
      if (std::fabs(x) < kTinyInput) return 0.0f;
      const float w = x * kInvFullScale;
      const float v = x * x * 9.313794e-10f;
      return 2.0f * TanhF(w) * 12135.926f + std::atan2(std::sin(1.811f * v), std::cos(v) + 1.9001f) / w * 9708.74f;
    }
    default:
      return x;
  }
}

void ShaperCommand(Engine& engine) {
  AudioState& audio = engine.audio;
  const uint8_t* q = engine.interp.cursor;
  if (ReadU8(q, 5) != 0) return;
  DenormalsFlushed flush(audio.flushDenormals);
  ClearSlotFlags(audio);
  RunChildren(engine);
  if (!EffectGate(engine)) return;
  int16_t* block = DeviceTarget(engine);
  if (block == nullptr) return;
  const uint8_t type = ReadU8(q, 1);
  const Param gain = BindParam(audio, 1, ReadU16(q, 2), 32.0f);
  const Param level = BindParam(audio, 2, ReadU8(q, 4), 255.0f);
  for (int32_t i = 0; i < kBlockFrames; ++i) {
    const float G = gain[i] + 1.0f;
    const float V = level[i];
    for (int c = 0; c < 2; ++c) {
      int16_t& x = block[2 * i + c];
      x = StoreLow16(Shape(type, static_cast<float>(x) * G) * V);
    }
  }
}

void SaturatorCommand(Engine& engine) {
  AudioState& audio = engine.audio;
  const uint8_t* q = engine.interp.cursor;
  if (ReadU8(q, 7) != 0) return;
  DenormalsFlushed flush(audio.flushDenormals);
  ClearSlotFlags(audio);
  RunChildren(engine);
  if (!EffectGate(engine)) return;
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
