// The waveshaper curves on 16-bit sample values (+-32,767 is full scale), used
// by the Shaper, inside the Filter's feedback path and as the delays' clipper.
#pragma once

#include <cmath>
#include <cstdint>

#include "audio/dsp.h"
#include "numeric/sincos.h"

namespace fx {

enum ShapeType : uint8_t {
  kShapeClip = 0,
  kShapeFold = 1,
  kShapeTanh = 2,
  kShapeSine = 3,
  kShapeWarm = 4,
  kShapeBright = 5,
  kShapeNone = 6,  // any other type passes x through
};

// Curves 3 and 5 divide by the input; at (or vanishingly near) 0 they give 0,
// their limit, instead of the quotient's NaN.
constexpr float kShapeTinyInput = 1e-30f;

// One curve, chosen at compile time for loops that shape every sample.
template <uint8_t kType>
inline float ShapeOf(float x) {
  constexpr float kInvFullScale = 3.0518509e-5f;  // 1 / 32,767
  if constexpr (kType == kShapeClip) {
    return ClampF(x, -32767.0f, 32767.0f);
  } else if constexpr (kType == kShapeFold) {
    if (x >= -32767.0f && x <= 32767.0f) return x;
    // The excess folds back and forth between the two limits.
    return std::fabs(std::fabs(std::fmod(x - 32767.0f, 131068.0f)) - 65534.0f) - 32767.0f;
  } else if constexpr (kType == kShapeTanh) {
    return 32767.0f * TanhF(x * kInvFullScale);
  } else if constexpr (kType == kShapeSine) {
    if (std::fabs(x) < kShapeTinyInput) return 0.0f;
    return numeric::SinInline(x * x * 9.313794e-10f) * (1073676288.0f / x);
  } else if constexpr (kType == kShapeWarm) {
    const float w = x * kInvFullScale;
    const float v = x * x * 1.5522991e-10f;
    float sine, cosine;
    numeric::SinCosInline(v, sine, cosine);
    return (2.0f * TanhF(w) + numeric::Atan2(sine, cosine + 1.51f)) * 8191.75f;
  } else if constexpr (kType == kShapeBright) {
    if (std::fabs(x) < kShapeTinyInput) return 0.0f;
    const float w = x * kInvFullScale;
    const float v = x * x * 9.313794e-10f;
    return 2.0f * TanhF(w) * 12135.926f + numeric::Atan2(numeric::SinInline(1.811f * v), numeric::CosInline(v) + 1.9001f) / w * 9708.74f;
  } else {
    return x;
  }
}

inline float Shape(uint8_t type, float x) {
  switch (type) {
    case kShapeClip: return ShapeOf<kShapeClip>(x);
    case kShapeFold: return ShapeOf<kShapeFold>(x);
    case kShapeTanh: return ShapeOf<kShapeTanh>(x);
    case kShapeSine: return ShapeOf<kShapeSine>(x);
    case kShapeWarm: return ShapeOf<kShapeWarm>(x);
    case kShapeBright: return ShapeOf<kShapeBright>(x);
    default: return x;
  }
}

// Calls f.template operator()<kType>() for a shape type byte, so that a loop
// over samples is compiled once per curve.
template <typename F>
inline void WithShape(uint8_t type, F&& f) {
  switch (type) {
    case kShapeClip: return f.template operator()<kShapeClip>();
    case kShapeFold: return f.template operator()<kShapeFold>();
    case kShapeTanh: return f.template operator()<kShapeTanh>();
    case kShapeSine: return f.template operator()<kShapeSine>();
    case kShapeWarm: return f.template operator()<kShapeWarm>();
    case kShapeBright: return f.template operator()<kShapeBright>();
    default: return f.template operator()<kShapeNone>();
  }
}

}  // namespace fx
