// Waveshaper curves, the Shaper (gain into one curve) and the Saturator (a power
// curve blended into a sine soft-clipper).
#include <cmath>
#include <cstring>

#include "audio/devices.h"
#include "audio/modulation.h"
#include "program/bytes.h"
#include "program/engine.h"
#include "program/interpreter.h"

namespace fx {
namespace {

constexpr float kInvFullScale = 3.0518509e-5f;  // 1 / 32,767

// With its parameters constant over a block, a shaper's output is a function
// of the 16-bit input alone: the outputs worked out last are kept,
// direct-mapped by input, and looked up instead of worked out again.
class SampleMemo {
 public:
  SampleMemo() { std::memset(input_, 0x80, sizeof(input_)); }  // 0x80808080 is no 16-bit value

  template <typename F>
  int16_t operator()(int16_t x, F&& f) {
    const uint32_t at = static_cast<uint16_t>(x) % kSize;
    if (input_[at] == x) return output_[at];
    const int16_t y = f(x);
    input_[at] = x;
    output_[at] = y;
    return y;
  }

 private:
  static constexpr uint32_t kSize = 1024;
  int32_t input_[kSize];
  int16_t output_[kSize];
};

}  // namespace

void ShaperCommand(Engine& engine) {
  AudioState& audio = engine.audio;
  const uint8_t* q = engine.interp.cursor;
  DenormalsFlushed flush(audio.flushDenormals);
  int16_t* block = EnterEffect(engine, 5);
  if (block == nullptr) return;
  const uint8_t type = ReadU8(q, 1);
  const Param gain = BindParam(audio, 1, ReadU16(q, 2), 32.0f);
  const Param level = BindParam(audio, 2, ReadU8(q, 4), 255.0f);
  WithShape(type, [&]<uint8_t kShape>() {
    if (!(gain.active || level.active)) {
      const float G = gain[0] + 1.0f;
      const float V = level[0];
      SampleMemo memo;
      for (int32_t i = 0; i < 2 * kBlockFrames; ++i)
        block[i] = memo(block[i], [&](int16_t x) { return StoreLow16(ShapeOf<kShape>(static_cast<float>(x) * G) * V); });
      return;
    }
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
  DenormalsFlushed flush(audio.flushDenormals);
  int16_t* block = EnterEffect(engine, 7);
  if (block == nullptr) return;
  const Param drive = BindParam(audio, 0, ReadU8(q, 1), 255.0f);
  const Param bias = BindParam(audio, 1, ReadU8(q, 2), 255.0f);
  const Param exponent = BindParam(audio, 2, ReadS16(q, 3), 255.0f);
  const Param level = BindParam(audio, 3, ReadU8(q, 5), 255.0f);
  const Param mix = BindParam(audio, 4, ReadU8(q, 6), 255.0f);
  const auto saturate = [](int16_t sample, float D, float B, float E, float L, float X) {
    const float g = 8.0f * D + 1.0f;
    const double power = static_cast<double>(E + 1.0f);
    const float x = static_cast<float>(sample);
    const float magnitude = std::fabs(x * g * kInvFullScale + B);
    float p = power == 1.0 ? magnitude : static_cast<float>(std::pow(static_cast<double>(magnitude), power));
    if (x < 0.0f) p = -p;  // the sign of the input, not of the biased value
    const float y = ClampF(Lerp(std::sin(1.57f * p), p, X), -1.0f, 1.0f);
    return StoreLow16(y * (L * 32767.0f));
  };
  if (!(drive.active || bias.active || exponent.active || level.active || mix.active)) {
    const float D = drive[0], B = bias[0], E = exponent[0], L = level[0], X = mix[0];
    SampleMemo memo;
    for (int32_t i = 0; i < 2 * kBlockFrames; ++i)
      block[i] = memo(block[i], [&](int16_t x) { return saturate(x, D, B, E, L, X); });
    return;
  }
  for (int32_t i = 0; i < kBlockFrames; ++i) {
    const float D = drive[i], B = bias[i], E = exponent[i], L = level[i], X = mix[i];
    for (int c = 0; c < 2; ++c) block[2 * i + c] = saturate(block[2 * i + c], D, B, E, L, X);
  }
}

}  // namespace fx
