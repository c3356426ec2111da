// The noise generator's draws for a run of samples, four side by side.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "audio/dsp.h"

namespace fx {

// out[i] = noise.Next() % 32767 for i in 0 .. count - 1, in order, the
// generator left as the scalar draws leave it. Four generator states advance
// together, each four draws at a time (the multiplier and increment of four
// steps, modulo 2^32), the 32-bit products from the even and odd lanes of
// pmuludq.
inline void NoiseDraws(NoiseGenerator& noise, int32_t* out, int32_t count) {
  // n % 32767 for the draws n in 0 .. 32767.
  const auto wrap = [](int32_t n) { return n == 32767 ? 0 : n; };
  int32_t i = 0;
  if (count >= 8) {
    uint32_t s[4];
    for (int k = 0; k < 4; ++k) {
      out[k] = wrap(noise.Next());
      s[k] = noise.state;
    }
    i = 4;
    constexpr uint32_t kA = 214013u, kC = 2531011u;
    constexpr uint32_t kA4 = kA * kA * kA * kA;
    constexpr uint32_t kC4 = ((kA * kA * kA + kA * kA) + kA + 1u) * kC;
    __m128i state = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i a = _mm_set1_epi32(static_cast<int32_t>(kA4)), c = _mm_set1_epi32(static_cast<int32_t>(kC4));
    const __m128i mask = _mm_set1_epi32(0x7FFF), top = _mm_set1_epi32(32767);
    for (; i + 4 <= count; i += 4) {
      const __m128i even = _mm_mul_epu32(state, a);
      const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(state, 32), a);
      state = _mm_add_epi32(_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0))),
                            c);
      const __m128i n = _mm_and_si128(_mm_srli_epi32(state, 16), mask);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_andnot_si128(_mm_cmpeq_epi32(n, top), n));
    }
    noise.state = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(state, _MM_SHUFFLE(3, 3, 3, 3))));
  }
  for (; i < count; ++i) out[i] = wrap(noise.Next());
}

}  // namespace fx
