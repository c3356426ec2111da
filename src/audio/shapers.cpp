// Waveshaper curves, the Shaper (gain into one curve) and the Saturator (a power
// curve blended into a sine soft-clipper).
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "audio/devices.h"
#include "audio/modulation.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "audio/audio_context.h"
#include "program/interpreter.h"

namespace fx {
namespace {

constexpr float kInvFullScale = 3.0518509e-5f;  // 1 / 32,767

// The kind keeps a Shaper's table from matching a Saturator's that happens to have the same
// numbers; both kinds are nonzero, so neither matches a default key.
enum ShapeKind : uint32_t { kShaperKind = 1, kSaturatorKind = 2 };

// The key of a device's memo: its kind and its parameters.
ShapeKey KeyOf(ShapeKind kind, std::initializer_list<float> values) {
  // Slots past the listed values stay zero, so keys with fewer parameters still compare bit for
  // bit.
  ShapeKey key;
  key.kind = kind;
  std::copy(values.begin(), values.end(), key.values.begin());
  return key;
}

}  // namespace

void ProcessShaperBlock(const ShaperState& s, const ShaperParams& p, int16_t* block, int32_t frames) {
  const Param& gain = p.gain;
  const Param& level = p.level;
  // WithShape compiles this loop once per curve; the block is interleaved stereo, so it holds 2 *
  // frames samples.
  WithShape(s.curve, [&]<uint8_t kShape>() {
    const auto shape = [](int16_t x, float G, float V) {
      return StoreLow16(ShapeOf<kShape>(static_cast<float>(x) * G) * V);
    };
    // The memo path takes frame 0's parameters for the whole block and sends both channels through
    // one table. This holds only because the command sets a memo only when neither parameter
    // moves.
    if (s.memo != nullptr) {
      ShapeMemo& memo = *s.memo;
      // Gain is offset by one, so gain 0 passes at unity. With gain 0.5, G is 1.5 and an input of
      // 20,000 reaches the curve as 30,000.
      const float G = gain[0] + 1.0f;
      const float V = level[0];
      for (int32_t i = 0; i < 2 * frames; ++i) block[i] = memo(block[i], [&](int16_t x) { return shape(x, G, V); });
      return;
    }
    // Without a memo, the gain and level are read again for every frame.
    for (int32_t i = 0; i < frames; ++i) {
      const float G = gain[i] + 1.0f;
      const float V = level[i];
      for (int c = 0; c < 2; ++c) block[2 * i + c] = shape(block[2 * i + c], G, V);
    }
  });
}

void ShaperCommand(AudioContext& engine) {
  AudioState& audio = engine.audio;
  const uint8_t* q = engine.interp.cursor;
  const DeviceBlock device(engine, EffectEntry(cmd::Shaper::bypass));
  int16_t* block = device.block;
  if (block == nullptr) return;
  ShaperState s{.curve = Read(q, cmd::Shaper::curve)};
  const Param gain = BindParam(audio, q, cmd::Shaper::gain);
  const Param level = BindParam(audio, q, cmd::Shaper::level);
  // The owner is the command's own bytes, so each device has its own table. The key holds the
  // curve, G and V, and a change to any of them empties the table.
  if (!(gain.active || level.active))
    s.memo = &audio.shapeMemos.For(q, KeyOf(kShaperKind, {static_cast<float>(s.curve), gain[0] + 1.0f, level[0]}));
  ProcessShaperBlock(s, {gain, level}, block, kBlockFrames);
}

void ProcessSaturatorBlock(const SaturatorState& s, const SaturatorParams& p, int16_t* block, int32_t frames) {
  // The drive scales the normalised input by 8D + 1, and the bias is added before the magnitude is
  // raised to the power E + 1. The result is blended with a sine soft-clip by X, clamped to +-1
  // and scaled to level L.
  const auto saturate = [](int16_t sample, float D, float B, float E, float L, float X) {
    const float g = 8.0f * D + 1.0f;
    const double power = static_cast<double>(E + 1.0f);
    const float x = static_cast<float>(sample);
    const float magnitude = std::fabs(x * g * kInvFullScale + B);
    // With exponent 0 the power is exactly 1, so Pow is skipped.
    float y = power == 1.0 ? magnitude : static_cast<float>(numeric::Pow(static_cast<double>(magnitude), power));
    if (x < 0.0f) y = -y;  // the sign of the input, not of the biased value
    const float z = ClampF(Lerp(numeric::SinInline(1.57f * y), y, X), -1.0f, 1.0f);
    return StoreLow16(z * (L * 32767.0f));
  };
  if (s.memo != nullptr) {
    ShapeMemo& memo = *s.memo;
    const float D = p.drive[0], B = p.bias[0], E = p.exponent[0], L = p.level[0], X = p.mix[0];
    for (int32_t i = 0; i < 2 * frames; ++i)
      block[i] = memo(block[i], [&](int16_t x) { return saturate(x, D, B, E, L, X); });
    return;
  }
  for (int32_t i = 0; i < frames; ++i) {
    const float D = p.drive[i], B = p.bias[i], E = p.exponent[i], L = p.level[i], X = p.mix[i];
    for (int c = 0; c < 2; ++c) block[2 * i + c] = saturate(block[2 * i + c], D, B, E, L, X);
  }
}

void SaturatorCommand(AudioContext& engine) {
  AudioState& audio = engine.audio;
  const uint8_t* q = engine.interp.cursor;
  const DeviceBlock device(engine, EffectEntry(cmd::Saturator::bypass));
  int16_t* block = device.block;
  if (block == nullptr) return;
  const Param drive = BindParam(audio, q, cmd::Saturator::drive);
  const Param bias = BindParam(audio, q, cmd::Saturator::bias);
  const Param exponent = BindParam(audio, q, cmd::Saturator::exponent);
  const Param level = BindParam(audio, q, cmd::Saturator::level);
  const Param mix = BindParam(audio, q, cmd::Saturator::mix);
  SaturatorState s;
  // The memo is used only when none of the five parameters moves within the block.
  if (!(drive.active || bias.active || exponent.active || level.active || mix.active))
    s.memo = &audio.shapeMemos.For(q, KeyOf(kSaturatorKind, {drive[0], bias[0], exponent[0], level[0], mix[0]}));
  ProcessSaturatorBlock(s, {drive, bias, exponent, level, mix}, block, kBlockFrames);
}

}  // namespace fx
