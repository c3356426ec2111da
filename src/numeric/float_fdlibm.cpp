// Single-precision sinh, e^x - 1, arcsine and arctangents: fdlibm's algorithms
// in their single-precision form (Ian Lance Taylor's conversion), adapted to
// C++; the arcsine's polynomial is Stephen Moshier's (Cephes), whose fit glibc
// puts into fdlibm's reduction.
//
// ====================================================
// Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
// Developed at SunPro, a Sun Microsystems, Inc. business.
// Permission to use, copy, modify, and distribute this
// software is freely granted, provided that this notice
// is preserved.
// ====================================================
#include <cmath>
#include <cstdint>

#include "numeric/bits.h"
#include "numeric/numeric.h"
#include "numeric/sinh.h"

namespace fx::numeric {
namespace {

using namespace detail;


constexpr float kAtanHi[] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f};
constexpr float kAtanLo[] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f};
constexpr float kAtanPoly[] = {3.3333334327e-01f,  -2.0000000298e-01f, 1.4285714924e-01f, -1.1111110449e-01f,
                               9.0908870101e-02f,  -7.6918758452e-02f, 6.6610731184e-02f, -5.8335702866e-02f,
                               4.9768779427e-02f,  -3.6531571299e-02f, 1.6285819933e-02f};

}  // namespace

float Expm1(float x) { return Expm1Inline(x); }
float Sinh(float x) { return SinhInline(x); }

float Asin(float x) {
  constexpr float kHuge = 1.000e+30f;
  constexpr float kPio2Hi = 1.57079637050628662109375f, kPio2Lo = -4.37113900018624283e-8f,
                  kPio4Hi = 0.785398185253143310546875f;
  // asin(x) = x + x^3 p(x^2) for |x| <= 0.5.
  constexpr float p0 = 1.666675248e-1f, p1 = 7.495297643e-2f, p2 = 4.547037598e-2f, p3 = 2.417951451e-2f,
                  p4 = 4.216630880e-2f;
  float t, w, p, q, c, r, s;
  const int32_t hx = static_cast<int32_t>(AsUint(x));
  const int32_t ix = hx & 0x7fffffff;
  if (ix == 0x3f800000) return x * kPio2Hi + x * kPio2Lo;  // +-pi / 2 with inexact
  if (ix > 0x3f800000) return InvalidF(x);               // |x| > 1
  if (ix < 0x3f000000) {                                  // |x| < 0.5
    if (ix < 0x32000000) {                                // |x| < 2^-27
      if (kHuge + x > 1.0f) return x;
    }
    t = x * x;
    w = t * (p0 + t * (p1 + t * (p2 + t * (p3 + t * p4))));
    return x + x * w;
  }
  // 0.5 <= |x| < 1
  w = 1.0f - std::fabs(x);
  t = w * 0.5f;
  p = t * (p0 + t * (p1 + t * (p2 + t * (p3 + t * p4))));
  s = std::sqrt(t);
  if (ix >= 0x3F79999A) {  // |x| > 0.975
    t = kPio2Hi - (2.0f * (s + s * p) - kPio2Lo);
  } else {
    w = AsFloat(AsUint(s) & 0xfffff000);
    c = (t - w * w) / (s + w);
    r = p;
    p = 2.0f * s * r - (kPio2Lo - 2.0f * c);
    q = kPio4Hi - 2.0f * w;
    t = kPio4Hi - (p - q);
  }
  return hx > 0 ? t : -t;
}

float Atan(float x) {
  constexpr float kHuge = 1.0e30f;
  float w, s1, s2, z;
  int32_t id;
  const int32_t hx = static_cast<int32_t>(AsUint(x));
  const int32_t ix = hx & 0x7fffffff;
  if (ix >= 0x4c000000) {  // |x| >= 2^25
    if (IsNanBits(ix)) return x + x;
    return hx > 0 ? kAtanHi[3] + kAtanLo[3] : -kAtanHi[3] - kAtanLo[3];
  }
  if (ix < 0x3ee00000) {    // |x| < 0.4375
    if (ix < 0x31000000) {  // |x| < 2^-29
      if (kHuge + x > 1.0f) return x;
    }
    id = -1;
  } else {
    x = std::fabs(x);
    if (ix < 0x3f980000) {    // |x| < 1.1875
      if (ix < 0x3f300000) {  // 7/16 <= |x| < 11/16
        id = 0, x = (2.0f * x - 1.0f) / (2.0f + x);
      } else {  // 11/16 <= |x| < 19/16
        id = 1, x = (x - 1.0f) / (x + 1.0f);
      }
    } else if (ix < 0x401c0000) {  // |x| < 2.4375
      id = 2, x = (x - 1.5f) / (1.0f + 1.5f * x);
    } else {  // 2.4375 <= |x| < 2^25
      id = 3, x = -1.0f / x;
    }
  }
  z = x * x;
  w = z * z;
  // The sum of aT[i] z^(i + 1) split into odd and even polynomials.
  const float* aT = kAtanPoly;
  s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
  s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
  if (id < 0) return x - x * (s1 + s2);
  z = kAtanHi[id] - ((x * (s1 + s2) - kAtanLo[id]) - x);
  return hx < 0 ? -z : z;
}

float Atan2(float y, float x) {
  constexpr float kTiny = 1.0e-30f, kPiO4 = 7.8539818525e-01f, kPiO2 = 1.5707963705e+00f, kPi = 3.1415927410e+00f,
                  kPiLo = -8.7422776573e-08f;
  float z;
  const int32_t hx = static_cast<int32_t>(AsUint(x));
  const int32_t ix = hx & 0x7fffffff;
  const int32_t hy = static_cast<int32_t>(AsUint(y));
  const int32_t iy = hy & 0x7fffffff;
  if (IsNanBits(ix) || IsNanBits(iy)) return x + y;
  if (hx == 0x3f800000) return Atan(y);  // x = 1
  const int32_t m = ((hy >> 31) & 1) | ((hx >> 30) & 2);  // 2 sign(x) + sign(y)
  if (iy == 0) {
    switch (m) {
      case 0:
      case 1: return y;  // atan(+-0, +anything) = +-0
      case 2: return kPi + kTiny;
      default: return -kPi - kTiny;
    }
  }
  if (ix == 0) return hy < 0 ? -kPiO2 - kTiny : kPiO2 + kTiny;
  if (IsInfBits(ix)) {
    if (IsInfBits(iy)) {
      switch (m) {
        case 0: return kPiO4 + kTiny;
        case 1: return -kPiO4 - kTiny;
        case 2: return 3.0f * kPiO4 + kTiny;
        default: return -3.0f * kPiO4 - kTiny;
      }
    }
    switch (m) {
      case 0: return 0.0f;
      case 1: return -0.0f;
      case 2: return kPi + kTiny;
      default: return -kPi - kTiny;
    }
  }
  if (IsInfBits(iy)) return hy < 0 ? -kPiO2 - kTiny : kPiO2 + kTiny;
  // y / x
  const int32_t k = (iy - ix) >> 23;
  if (k > 60) {
    z = kPiO2 + 0.5f * kPiLo;  // |y / x| > 2^60
  } else if (hx < 0 && k < -60) {
    z = 0.0f;  // |y| / x < -2^60
  } else {
    z = Atan(std::fabs(y / x));
  }
  switch (m) {
    case 0: return z;
    case 1: return AsFloat(AsUint(z) ^ 0x80000000);
    case 2: return kPi - (z - kPiLo);
    default: return (z - kPiLo) - kPi;
  }
}

}  // namespace fx::numeric
