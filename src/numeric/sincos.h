// Single-precision sine and cosine inline, for the sample loops that call them: the algorithms of Arm's optimized-routines,
// adapted to C++ from their copy in newlib under the licence below.
//
// Copyright (c) 2017-2018 Arm Ltd.  All rights reserved.
//
// SPDX-License-Identifier: BSD-3-Clause
//
// Redistribution and use in source and binary forms, with or without
// modification, are permitted provided that the following conditions
// are met:
// 1. Redistributions of source code must retain the above copyright
//    notice, this list of conditions and the following disclaimer.
// 2. Redistributions in binary form must reproduce the above copyright
//    notice, this list of conditions and the following disclaimer in the
//    documentation and/or other materials provided with the distribution.
// 3. The name of the company may not be used to endorse or promote
//    products derived from this software without specific prior written
//    permission.
//
// THIS SOFTWARE IS PROVIDED BY ARM LTD ``AS IS'' AND ANY EXPRESS OR IMPLIED
// WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF
// MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED.
// IN NO EVENT SHALL ARM LTD BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL,
// SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED
// TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR
// PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF
// LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING
// NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS
// SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.
#pragma once

#include <cmath>
#include <cstdint>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "numeric/bits.h"

namespace fx::numeric {
namespace detail {

// a * b + c as glibc's code computes it on processors with FMA (fused) and as
// plain arithmetic gives it. The functions below work in plain arithmetic and
// redo the rare results that lie too near an f32 rounding boundary with the
// fused operations: the result is then the fused one for every input.
template <bool kFused>
inline double MulAdd(double a, double b, double c) {
  if constexpr (kFused) {
    return FusedMultiplyAdd(a, b, c);
  } else {
    return a * b + c;
  }
}
// The plain and fused evaluations differ by far less than this, relative.
constexpr double kFusedMargin = 0x1p-46;

// ---- sine and cosine ----

// Sign of the sine in quadrants 0 .. 3; 2 / pi * 2^24 (the quadrant ends in
// bits 24 .. 31 of a truncated product); pi / 2; the cosine polynomial (negated
// in the second entry, which gives the negation for free) and the sine's.
struct SinCosTable {
  double sign[4];
  double hpiInv;
  double hpi;
  double c0, c1, c2, c3, c4;
  double s1, s2, s3;
};
constexpr SinCosTable kSinCos[2] = {
    {{1.0, -1.0, -1.0, 1.0}, 0x1.45F306DC9C883p+23, 0x1.921FB54442D18p0, 0x1p0, -0x1.ffffffd0c621cp-2,
     0x1.55553e1068f19p-5, -0x1.6c087e89a359dp-10, 0x1.99343027bf8c3p-16, -0x1.555545995a603p-3,
     0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13},
    {{1.0, -1.0, -1.0, 1.0}, 0x1.45F306DC9C883p+23, 0x1.921FB54442D18p0, -0x1p0, 0x1.ffffffd0c621cp-2,
     -0x1.55553e1068f19p-5, 0x1.6c087e89a359dp-10, -0x1.99343027bf8c3p-16, -0x1.555545995a603p-3,
     0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13}};

// 4 / pi to 192 bits, 8 new bits per entry (no unaligned reads).
constexpr uint32_t kInvPio4[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
    0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
    0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041};

constexpr double kPi63 = 0x1.921FB54442D18p-62;  // 2 pi * 2^-64
constexpr float kPio4F = 0x1.921FB54442D18p-1;

inline uint32_t AbsTop12(float x) { return (AsUint(x) >> 20) & 0x7ff; }

// The sine of x (x2 = x * x) by polynomial p; for odd n the cosine.
template <bool kFused>
inline double SinPolyOf(double x, double x2, const SinCosTable* p, int n) {
  if ((n & 1) == 0) {
    const double x3 = x * x2;
    const double s1 = MulAdd<kFused>(x2, p->s3, p->s2);
    const double x7 = x3 * x2;
    const double s = MulAdd<kFused>(x3, p->s1, x);
    return MulAdd<kFused>(x7, s1, s);
  }
  const double x4 = x2 * x2;
  const double c2 = MulAdd<kFused>(x2, p->c4, p->c3);
  const double c1 = MulAdd<kFused>(x2, p->c1, p->c0);
  const double x6 = x4 * x2;
  const double c = MulAdd<kFused>(x4, p->c2, c1);
  return MulAdd<kFused>(x6, c2, c);
}
inline float SinPoly(double x, double x2, const SinCosTable* p, int n) {
  const double y = SinPolyOf<false>(x, x2, p, n);
  if (!NearF32Rounding(y)) [[likely]]
    return static_cast<float>(y);
  return static_cast<float>(SinPolyOf<true>(x, x2, p, n));
}

// x modulo pi / 2 in -pi/4 .. pi/4 by one multiply-subtract (accurate for
// |x| <= 120), with the quadrant in n. The multiply-subtract is rounded once,
// as fused: n times the high 32 bits of pi / 2 and its difference from x are
// exact (|n| < 2^7, x an f32), n times the low 21 bits too.
constexpr double kHpiHigh = 0x1.921FB544p0;
constexpr double kHpiLow = 0x1.921FB54442D18p0 - kHpiHigh;
inline double ReduceFast(double x, const SinCosTable* p, int* np) {
  const double r = x * p->hpiInv;
  const int n = (static_cast<int32_t>(r) + 0x800000) >> 24;
  *np = n;
  return (x - n * kHpiHigh) - n * kHpiLow;
}

// The same for |x| >= 2 given as its bits: a 32 x 96 -> 128-bit product with
// 4 / pi gives the exact fixed-point modulo.
inline double ReduceLarge(uint32_t xi, int* np) {
  const uint32_t* arr = &kInvPio4[(xi >> 26) & 15];
  const int shift = (xi >> 23) & 7;
  xi = (xi & 0xffffff) | 0x800000;
  xi <<= shift;
  uint64_t res0 = static_cast<uint32_t>(xi * arr[0]);
  const uint64_t res1 = static_cast<uint64_t>(xi) * arr[4];
  const uint64_t res2 = static_cast<uint64_t>(xi) * arr[8];
  res0 = (res2 >> 32) | (res0 << 32);
  res0 += res1;
  const uint64_t n = (res0 + (1ULL << 61)) >> 62;
  res0 -= n << 62;
  const double x = static_cast<double>(static_cast<int64_t>(res0));
  *np = static_cast<int>(n);
  return x * kPi63;
}


}  // namespace detail

[[gnu::always_inline]] inline float SinInline(float y) {
  double x = y;
  double s;
  int n;
  const detail::SinCosTable* p = &detail::kSinCos[0];
  if (detail::AbsTop12(y) < detail::AbsTop12(detail::kPio4F)) {
    s = x * x;
    if (detail::AbsTop12(y) < detail::AbsTop12(0x1p-12f)) return y;
    return detail::SinPoly(x, s, p, 0);
  }
  if (detail::AbsTop12(y) < detail::AbsTop12(120.0f)) {
    x = detail::ReduceFast(x, p, &n);
    s = p->sign[n & 3];
    if (n & 2) p = &detail::kSinCos[1];
    return detail::SinPoly(x * s, x * x, p, n);
  }
  if (detail::AbsTop12(y) < 0x7f8) {
    const uint32_t xi = detail::AsUint(y);
    const int sign = xi >> 31;
    x = detail::ReduceLarge(xi, &n);
    s = p->sign[(n + sign) & 3];
    if ((n + sign) & 2) p = &detail::kSinCos[1];
    return detail::SinPoly(x * s, x * x, p, n);
  }
  return detail::InvalidF(y);
}

[[gnu::always_inline]] inline float CosInline(float y) {
  double x = y;
  double s;
  int n;
  const detail::SinCosTable* p = &detail::kSinCos[0];
  if (detail::AbsTop12(y) < detail::AbsTop12(detail::kPio4F)) {
    const double x2 = x * x;
    if (detail::AbsTop12(y) < detail::AbsTop12(0x1p-12f)) return 1.0f;
    return detail::SinPoly(x, x2, p, 1);
  }
  if (detail::AbsTop12(y) < detail::AbsTop12(120.0f)) {
    x = detail::ReduceFast(x, p, &n);
    s = p->sign[n & 3];
    if (n & 2) p = &detail::kSinCos[1];
    return detail::SinPoly(x * s, x * x, p, n ^ 1);
  }
  if (detail::AbsTop12(y) < 0x7f8) {
    const uint32_t xi = detail::AsUint(y);
    const int sign = xi >> 31;
    x = detail::ReduceLarge(xi, &n);
    s = p->sign[(n + sign) & 3];
    if ((n + sign) & 2) p = &detail::kSinCos[1];
    return detail::SinPoly(x * s, x * x, p, n ^ 1);
  }
  return detail::InvalidF(y);
}

// Both at once, with one reduction: the same values as SinInline and CosInline.
[[gnu::always_inline]] inline void SinCosInline(float y, float& sine, float& cosine) {
  double x = y;
  int n;
  const detail::SinCosTable* p = &detail::kSinCos[0];
  if (detail::AbsTop12(y) < detail::AbsTop12(detail::kPio4F)) {
    const double x2 = x * x;
    if (detail::AbsTop12(y) < detail::AbsTop12(0x1p-12f)) {
      sine = y, cosine = 1.0f;
      return;
    }
    sine = detail::SinPoly(x, x2, p, 0);
    cosine = detail::SinPoly(x, x2, p, 1);
    return;
  }
  if (detail::AbsTop12(y) < detail::AbsTop12(120.0f)) {
    x = detail::ReduceFast(x, p, &n);
    const double s = p->sign[n & 3];
    if (n & 2) p = &detail::kSinCos[1];
    sine = detail::SinPoly(x * s, x * x, p, n);
    cosine = detail::SinPoly(x * s, x * x, p, n ^ 1);
    return;
  }
  sine = SinInline(y), cosine = CosInline(y);
}

// The sine and the cosine polynomial of two reduced arguments at once (lanes
// of r), each lane as SinPoly computes it for even and for odd n.
namespace detail {
[[gnu::always_inline]] inline void SinCosPolyPair(const SinCosTable& p, __m128d r, __m128d& sine, __m128d& cosine) {
  const __m128d x2 = _mm_mul_pd(r, r);
  const __m128d x3 = _mm_mul_pd(r, x2);
  const __m128d s1 = _mm_add_pd(_mm_mul_pd(x2, _mm_set1_pd(p.s3)), _mm_set1_pd(p.s2));
  const __m128d x7 = _mm_mul_pd(x3, x2);
  const __m128d ss = _mm_add_pd(_mm_mul_pd(x3, _mm_set1_pd(p.s1)), r);
  sine = _mm_add_pd(_mm_mul_pd(x7, s1), ss);
  const __m128d x4 = _mm_mul_pd(x2, x2);
  const __m128d c34 = _mm_add_pd(_mm_mul_pd(x2, _mm_set1_pd(p.c4)), _mm_set1_pd(p.c3));
  const __m128d c01 = _mm_add_pd(_mm_mul_pd(x2, _mm_set1_pd(p.c1)), _mm_set1_pd(p.c0));
  const __m128d x6 = _mm_mul_pd(x4, x2);
  const __m128d c = _mm_add_pd(_mm_mul_pd(x4, _mm_set1_pd(p.c2)), c01);
  cosine = _mm_add_pd(_mm_mul_pd(x6, c34), c);
}
}  // namespace detail

// SinCosInline over arrays, two values at a time in the lanes of SSE2
// registers where both lie in [2^-12, 120): each lane computes what the scalar
// code computes, in the same order, so the bits are the same (the quadrant's
// polynomial is chosen per lane afterwards: the cosine polynomial negated as a
// whole equals its negated coefficients', the sine polynomial of -x is minus
// its value at x). Pairs outside that range, and results near an f32 rounding
// boundary (redone fused), go through the scalar code.
inline void SinCosArray(const float* x, float* sine, float* cosine, int count) {
  using namespace detail;
  const SinCosTable& p = kSinCos[0];
  const auto inFastRange = [](float v) {
    return AbsTop12(v) >= AbsTop12(0x1p-12f) && AbsTop12(v) < AbsTop12(120.0f);
  };
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    if (!(inFastRange(x[i]) && inFastRange(x[i + 1]))) {
      SinCosInline(x[i], sine[i], cosine[i]);
      SinCosInline(x[i + 1], sine[i + 1], cosine[i + 1]);
      continue;
    }
    const __m128d xd = _mm_cvtps_pd(_mm_setr_ps(x[i], x[i + 1], 0.0f, 0.0f));
    const __m128i nq = _mm_srai_epi32(
        _mm_add_epi32(_mm_cvttpd_epi32(_mm_mul_pd(xd, _mm_set1_pd(p.hpiInv))), _mm_set1_epi32(0x800000)), 24);
    const __m128d nd = _mm_cvtepi32_pd(nq);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(xd, _mm_mul_pd(nd, _mm_set1_pd(kHpiHigh))), _mm_mul_pd(nd, _mm_set1_pd(kHpiLow)));
    __m128d sv, cv;
    SinCosPolyPair(p, r, sv, cv);
    // Per lane: the sine's sign (n & 3 of 1 or 2), the negated second table
    // (n & 2) and the swap of the two (odd n), as 64-bit masks.
    const __m128i nn = _mm_shuffle_epi32(nq, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128i sineNeg = _mm_cmpeq_epi32(_mm_and_si128(_mm_add_epi32(nn, _mm_set1_epi32(1)), _mm_set1_epi32(2)), _mm_set1_epi32(2));
    const __m128i cosineNeg = _mm_cmpeq_epi32(_mm_and_si128(nn, _mm_set1_epi32(2)), _mm_set1_epi32(2));
    const __m128d swap = _mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(nn, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128d signBit = _mm_set1_pd(-0.0);
    const __m128d sinePart = _mm_xor_pd(sv, _mm_and_pd(_mm_castsi128_pd(sineNeg), signBit));
    const __m128d cosinePart = _mm_xor_pd(cv, _mm_and_pd(_mm_castsi128_pd(cosineNeg), signBit));
    const __m128d sv2 = _mm_or_pd(_mm_and_pd(swap, cosinePart), _mm_andnot_pd(swap, sinePart));
    const __m128d cv2 = _mm_or_pd(_mm_and_pd(swap, sinePart), _mm_andnot_pd(swap, cosinePart));
    // Both within the margin of one f32 (RoundsToOneF32 per lane).
    const auto near = [&](__m128d d) {
      const __m128d e = _mm_mul_pd(_mm_andnot_pd(signBit, d), _mm_set1_pd(kFusedMargin));
      const __m128 lo = _mm_cvtpd_ps(_mm_sub_pd(d, e)), hi = _mm_cvtpd_ps(_mm_add_pd(d, e));
      return (_mm_movemask_ps(_mm_cmpeq_ps(lo, hi)) & 3) != 3;
    };
    const bool redo = near(sv2) || near(cv2);
    _mm_storel_pi(reinterpret_cast<__m64*>(sine + i), _mm_cvtpd_ps(sv2));
    _mm_storel_pi(reinterpret_cast<__m64*>(cosine + i), _mm_cvtpd_ps(cv2));
    if (redo) [[unlikely]] {
      SinCosInline(x[i], sine[i], cosine[i]);
      SinCosInline(x[i + 1], sine[i + 1], cosine[i + 1]);
    }
  }
  for (; i < count; ++i) SinCosInline(x[i], sine[i], cosine[i]);
}

}  // namespace fx::numeric
