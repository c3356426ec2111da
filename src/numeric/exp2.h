// Single-precision 2^x inline, for the sample loops that call it, and the table
// and step that e^x and x^y share with it: the algorithms of Arm's
// optimized-routines, adapted to C++ from their copy in newlib under the
// licence below.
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

#include <cstdint>

#include "numeric/bits.h"
#include "numeric/sincos.h"

namespace fx::numeric {
namespace detail {

constexpr int kExp2fTableBits = 5;
constexpr int kExp2fN = 1 << kExp2fTableBits;
// tab[i] = bits of 2^(i / N) - (i << 52 - bits): 2^(k / N) for an integer
// |k| < 150 N is the double of bits tab[k % N] + (k << 52 - bits).
constexpr uint64_t kExp2fTable[kExp2fN] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540};
constexpr double kExp2fShiftScaled = 0x1.8p+52 / kExp2fN;
constexpr double kExp2fPoly[3] = {0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3, 0x1.62e42ff0c52d6p-1};

// 2^xd for xd in [-1021, 1023]; signBias sets the sign of the result.
template <bool kFused>
inline double PowfExp2(double xd, uint32_t signBias) {
  double kd = xd + kExp2fShiftScaled;
  const uint64_t ki = AsUint64(kd);
  kd -= kExp2fShiftScaled;  // k / N
  const double r = xd - kd;
  uint64_t t = kExp2fTable[ki % kExp2fN];
  const uint64_t ski = ki + signBias;
  t += ski << (52 - kExp2fTableBits);
  const double s = AsDouble(t);
  const double* C = kExp2fPoly;
  const double z = MulAdd<kFused>(C[0], r, C[1]);
  const double r2 = r * r;
  double y = MulAdd<kFused>(C[2], r, 1.0);
  y = MulAdd<kFused>(z, r2, y);
  y = y * s;
  return y;
}

}  // namespace detail

// numeric::Exp2, inline.
[[gnu::always_inline]] inline float Exp2Inline(float x) {
  using namespace detail;
  const double xd = x;
  const uint32_t abstop = AbsTop12(x);
  if (abstop >= AbsTop12(128.0f)) [[unlikely]] {
    // |x| >= 128 or x is not a number.
    if (AsUint(x) == AsUint(-__builtin_inff())) return 0.0f;
    if (abstop >= AbsTop12(__builtin_inff())) return x + x;
    if (x > 0.0f) return OverflowF(0);
    if (x <= -150.0f) return UnderflowF(0);
  }
  // x = k / N + r with r in [-1 / 2N, 1 / 2N] and an integer k;
  // 2^x = 2^(k / N) 2^r ~= s (C0 r^3 + C1 r^2 + C2 r + 1).
  const double y = PowfExp2<false>(xd, 0);
  if (!NearF32Rounding(y)) [[likely]]
    return static_cast<float>(y);
  return static_cast<float>(PowfExp2<true>(xd, 0));
}

}  // namespace fx::numeric
