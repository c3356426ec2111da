// SinInline or CosInline over an array, the pairs whose arguments both lie at
// or beyond 120 in size (the large reduction) with their two polynomials in the
// lanes of SSE2 registers: the same bits as the scalar functions.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "numeric/sincos.h"

namespace fx::numeric {

// out[i] = kCosine ? CosInline(x[i]) : SinInline(x[i]). For an argument of the
// large reduction, the scalar code evaluates the sine polynomial at r * s (s the
// quadrant's sign) or the cosine polynomial of the quadrant's table, whose
// coefficients are the first table's negated: each is the polynomial at r
// exactly negated or not, so both polynomials at r are worked out side by side
// and the quadrant picks and signs one per lane. A pair with a value near an
// f32 rounding boundary (2^-46 relative, far more than the plain and fused
// evaluations differ), and every pair not wholly large, takes the scalar code.
template <bool kCosine>
inline void SinOrCosArray(const float* x, float* out, int count) {
  using namespace detail;
  const auto scalar = [](float v) { return kCosine ? CosInline(v) : SinInline(v); };
  const auto large = [](float v) {
    const uint32_t top = AbsTop12(v);
    return top >= AbsTop12(120.0f) && top < 0x7f8;
  };
  const SinCosTable& p = kSinCos[0];
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    const float a = x[i], b = x[i + 1];
    if (!(large(a) && large(b))) {
      out[i] = scalar(a);
      out[i + 1] = scalar(b);
      continue;
    }
    int n[2];
    const uint32_t bits[2] = {AsUint(a), AsUint(b)};
    const double ra = ReduceLarge(bits[0], &n[0]);
    const double rb = ReduceLarge(bits[1], &n[1]);
    const __m128d r = _mm_setr_pd(ra, rb);
    __m128d sv, cv;  // the sine polynomial (even n) and the cosine polynomial (odd n)
    SinCosPolyPair(p, r, sv, cv);
    // Per lane: the sine polynomial where the scalar code's n (n ^ 1 for the
    // cosine) is even, negated for the quadrant's sign (q & 3 of 1 or 2), the
    // cosine polynomial negated for the second table (q & 2); as 64-bit masks.
    int64_t pick[2], negate[2];
    for (int lane = 0; lane < 2; ++lane) {
      const int q = n[lane] + static_cast<int>(bits[lane] >> 31);
      const bool sine = ((n[lane] ^ (kCosine ? 1 : 0)) & 1) == 0;
      pick[lane] = sine ? -1 : 0;
      negate[lane] = (sine ? ((q + 1) & 2) != 0 : (q & 2) != 0) ? INT64_MIN : 0;
    }
    const __m128d choice = _mm_castsi128_pd(_mm_set_epi64x(pick[1], pick[0]));
    const __m128d sign = _mm_castsi128_pd(_mm_set_epi64x(negate[1], negate[0]));
    const __m128d y = _mm_xor_pd(_mm_or_pd(_mm_and_pd(choice, sv), _mm_andnot_pd(choice, cv)), sign);
    // Both within the margin of one f32 (RoundsToOneF32 per lane), else the
    // scalar code, which redoes the polynomial fused where it must.
    const __m128d e = _mm_mul_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), y), _mm_set1_pd(kFusedMargin));
    const __m128 low = _mm_cvtpd_ps(_mm_sub_pd(y, e)), high = _mm_cvtpd_ps(_mm_add_pd(y, e));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + i), _mm_cvtpd_ps(y));
    if ((_mm_movemask_ps(_mm_cmpeq_ps(low, high)) & 3) != 3) [[unlikely]] {
      out[i] = scalar(a);
      out[i + 1] = scalar(b);
    }
  }
  for (; i < count; ++i) out[i] = scalar(x[i]);
}

}  // namespace fx::numeric
