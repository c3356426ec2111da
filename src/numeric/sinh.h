// Single-precision sinh and e^x - 1 inline, for the sample loops that call
// them: fdlibm's algorithms in their single-precision form (Ian Lance Taylor's
// conversion), adapted to C++.
//
// ====================================================
// Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
// Developed at SunPro, a Sun Microsystems, Inc. business.
// Permission to use, copy, modify, and distribute this
// software is freely granted, provided that this notice
// is preserved.
// ====================================================
#pragma once

#include <cmath>
#include <cstdint>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "numeric/bits.h"
#include "numeric/numeric.h"

namespace fx::numeric {
namespace detail {

inline bool IsNanBits(uint32_t ix) { return ix > 0x7f800000; }
inline bool IsInfBits(uint32_t ix) { return ix == 0x7f800000; }

}  // namespace detail

[[gnu::always_inline]] inline float Expm1Inline(float x) {
  constexpr float kHuge = 1.0e+30f, kTiny = 1.0e-30f;
  constexpr float kLn2Hi = 6.9313812256e-01f, kLn2Lo = 9.0580006145e-06f, kInvLn2 = 1.4426950216e+00f;
  constexpr float Q1 = -3.3333335072e-02f, Q2 = 1.5873016091e-03f, Q3 = -7.9365076090e-05f,
                  Q4 = 4.0082177293e-06f, Q5 = -2.0109921195e-07f;
  float y, hi, lo, c = 0.0f, t, e, hxs, hfx, r1;
  int32_t k;
  uint32_t hx = detail::AsUint(x);
  const uint32_t xsb = hx & 0x80000000;
  y = xsb == 0 ? x : -x;
  hx &= 0x7fffffff;
  // Huge and non-finite arguments.
  if (hx >= 0x4195b844) {  // |x| >= 27 ln2
    if (detail::IsNanBits(hx)) return x + x;
    if (detail::IsInfBits(hx)) return xsb == 0 ? x : -1.0f;
    if (xsb == 0 && hx > 0x42b17217) return detail::OverflowF(0);
    if (xsb != 0) {
      if (x + kTiny < 0.0f) return kTiny - 1.0f;  // -1 with inexact
    }
  }
  // Argument reduction.
  if (hx > 0x3eb17218) {    // |x| > ln2 / 2
    if (hx < 0x3F851592) {  // and |x| < 1.5 ln2
      if (xsb == 0) {
        hi = x - kLn2Hi, lo = kLn2Lo, k = 1;
      } else {
        hi = x + kLn2Hi, lo = -kLn2Lo, k = -1;
      }
    } else {
      k = static_cast<int32_t>(kInvLn2 * x + (xsb == 0 ? 0.5f : -0.5f));
      t = static_cast<float>(k);
      hi = x - t * kLn2Hi;  // exact here
      lo = t * kLn2Lo;
    }
    x = hi - lo;
    c = (hi - x) - lo;
  } else if (hx < 0x33000000) {  // |x| < 2^-25: x
    t = kHuge + x;
    return x - (t - (kHuge + x));
  } else {
    k = 0;
  }
  // x is now in the primary range.
  hfx = 0.5f * x;
  hxs = x * hfx;
  r1 = 1.0f + hxs * (Q1 + hxs * (Q2 + hxs * (Q3 + hxs * (Q4 + hxs * Q5))));
  t = 3.0f - r1 * hfx;
  e = hxs * ((r1 - t) / (6.0f - x * t));
  if (k == 0) return x - (x * e - hxs);
  e = (x * (e - c) - c);
  e -= hxs;
  if (k == -1) return 0.5f * (x - e) - 0.5f;
  if (k == 1) {
    if (x < -0.25f) return -2.0f * (e - (x + 0.5f));
    return 1.0f + 2.0f * (x - e);
  }
  if (k <= -2 || k > 56) {  // e^x - 1 suffices
    y = 1.0f - (e - x);
    y = detail::AsFloat(detail::AsUint(y) + (static_cast<uint32_t>(k) << 23));  // k added to y's exponent
    return y - 1.0f;
  }
  if (k < 23) {
    t = detail::AsFloat(0x3f800000 - (0x1000000 >> k));  // 1 - 2^-k
    y = t - (e - x);
    y = detail::AsFloat(detail::AsUint(y) + (static_cast<uint32_t>(k) << 23));
  } else {
    t = detail::AsFloat((0x7f - k) << 23);  // 2^-k
    y = x - (e + t);
    y += 1.0f;
    y = detail::AsFloat(detail::AsUint(y) + (static_cast<uint32_t>(k) << 23));
  }
  return y;
}

[[gnu::always_inline]] inline float SinhInline(float x) {
  constexpr float kHuge = 1.0e37f;
  const uint32_t jx = detail::AsUint(x);
  const uint32_t ix = jx & 0x7fffffff;
  if (ix >= 0x7f800000) return x + x;  // infinite or not a number
  const float h = (jx >> 31) ? -0.5f : 0.5f;
  // |x| < 22: sign(x) (E + E / (E + 1)) / 2 with E = e^|x| - 1.
  if (ix < 0x41b00000) {
    if (ix < 0x31800000)  // |x| < 2^-28
      if (kHuge + x > 1.0f) return x;
    const float t = Expm1Inline(std::fabs(x));
    if (ix < 0x3f800000) return h * (2.0f * t - t * t / (t + 1.0f));
    return h * (t + t / (t + 1.0f));
  }
  // |x| in [22, log(FLT_MAX)]: e^|x| / 2.
  if (ix < 0x42b17180) return h * Exp(std::fabs(x));
  // |x| up to the overflow threshold: the half power squared.
  if (ix <= 0x42b2d4fc) {
    const float w = Exp(0.5f * std::fabs(x));
    const float t = h * w;
    return t * w;
  }
  return x * kHuge;  // overflow
}


// SinhInline over an array (out may be in), four values at a time in SSE lanes
// where all four have 2^-25 <= |x| < 1.5 ln2 (e^|x| - 1 reduced by k = 0 or 1):
// each lane computes every branch of the scalar code in the same order and
// keeps its own, so the bits are the same. Other values go through the scalar code.
inline void SinhArray(const float* in, float* out, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 x = _mm_loadu_ps(in + i);
    const __m128i bits = _mm_castps_si128(x);
    const __m128i ix = _mm_and_si128(bits, _mm_set1_epi32(0x7fffffff));
    const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi32(ix, _mm_set1_epi32(0x33000000 - 1)),
                                          _mm_cmplt_epi32(ix, _mm_set1_epi32(0x3F851592)));
    if (_mm_movemask_ps(_mm_castsi128_ps(inRange)) != 15) {
      for (int k = 0; k < 4; ++k) out[i + k] = SinhInline(in[i + k]);
      continue;
    }
    const __m128 a = _mm_castsi128_ps(ix);  // |x|
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    // k = 1 above ln2 / 2: x - ln2 split in two.
    const __m128 k1 = _mm_castsi128_ps(_mm_cmpgt_epi32(ix, _mm_set1_epi32(0x3eb17218)));
    const __m128 hi = _mm_sub_ps(a, _mm_set1_ps(6.9313812256e-01f));
    const __m128 lo = _mm_set1_ps(9.0580006145e-06f);
    const __m128 xr1 = _mm_sub_ps(hi, lo);
    const __m128 c1 = _mm_sub_ps(_mm_sub_ps(hi, xr1), lo);
    const __m128 xr = _mm_or_ps(_mm_and_ps(k1, xr1), _mm_andnot_ps(k1, a));
    const __m128 c = _mm_and_ps(k1, c1);
    const __m128 hfx = _mm_mul_ps(half, xr);
    const __m128 hxs = _mm_mul_ps(xr, hfx);
    __m128 r1 = _mm_add_ps(_mm_set1_ps(4.0082177293e-06f), _mm_mul_ps(hxs, _mm_set1_ps(-2.0109921195e-07f)));
    r1 = _mm_add_ps(_mm_set1_ps(-7.9365076090e-05f), _mm_mul_ps(hxs, r1));
    r1 = _mm_add_ps(_mm_set1_ps(1.5873016091e-03f), _mm_mul_ps(hxs, r1));
    r1 = _mm_add_ps(_mm_set1_ps(-3.3333335072e-02f), _mm_mul_ps(hxs, r1));
    r1 = _mm_add_ps(one, _mm_mul_ps(hxs, r1));
    const __m128 t = _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(r1, hfx));
    __m128 e = _mm_mul_ps(hxs, _mm_div_ps(_mm_sub_ps(r1, t), _mm_sub_ps(_mm_set1_ps(6.0f), _mm_mul_ps(xr, t))));
    // k = 0: x - (x e - hxs)
    const __m128 t0 = _mm_sub_ps(xr, _mm_sub_ps(_mm_mul_ps(xr, e), hxs));
    // k = 1
    e = _mm_sub_ps(_mm_mul_ps(xr, _mm_sub_ps(e, c)), c);
    e = _mm_sub_ps(e, hxs);
    const __m128 belowQuarter = _mm_cmplt_ps(xr, _mm_set1_ps(-0.25f));
    const __m128 t1a = _mm_mul_ps(_mm_set1_ps(-2.0f), _mm_sub_ps(e, _mm_add_ps(xr, half)));
    const __m128 t1b = _mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(2.0f), _mm_sub_ps(xr, e)));
    const __m128 t1 = _mm_or_ps(_mm_and_ps(belowQuarter, t1a), _mm_andnot_ps(belowQuarter, t1b));
    const __m128 em1 = _mm_or_ps(_mm_and_ps(k1, t1), _mm_andnot_ps(k1, t0));  // e^|x| - 1
    // sinh: sign(x) (2t - t t / (t + 1)) / 2 below 1, (t + t / (t + 1)) / 2 from 1 on.
    const __m128 h = _mm_or_ps(half, _mm_and_ps(x, _mm_set1_ps(-0.0f)));
    const __m128 tp1 = _mm_add_ps(em1, one);
    const __m128 below1 = _mm_castsi128_ps(_mm_cmplt_epi32(ix, _mm_set1_epi32(0x3f800000)));
    const __m128 sBelow = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), em1), _mm_div_ps(_mm_mul_ps(em1, em1), tp1));
    const __m128 sAbove = _mm_add_ps(em1, _mm_div_ps(em1, tp1));
    const __m128 sv = _mm_or_ps(_mm_and_ps(below1, sBelow), _mm_andnot_ps(below1, sAbove));
    _mm_storeu_ps(out + i, _mm_mul_ps(h, sv));
  }
  for (; i < count; ++i) out[i] = SinhInline(in[i]);
}

}  // namespace fx::numeric
