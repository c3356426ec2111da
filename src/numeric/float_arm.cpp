// Single-precision sine, cosine, e^x, 2^x and x^y, computed in double
// precision with small tables: the algorithms of Arm's optimized-routines,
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
#include <cmath>
#include <cstdint>

#include "numeric/bits.h"
#include "numeric/exp2.h"
#include "numeric/numeric.h"
#include "numeric/sincos.h"

namespace fx::numeric {
namespace {

using namespace detail;


// ---- e^x and 2^x ----

constexpr double kExp2fShift = 0x1.8p+52;
constexpr double kExp2fInvLn2Scaled = 0x1.71547652b82fep+0 * kExp2fN;
constexpr double kExp2fPolyScaled[3] = {0x1.c6af84b912394p-5 / kExp2fN / kExp2fN / kExp2fN,
                                        0x1.ebfce50fac4f3p-3 / kExp2fN / kExp2fN, 0x1.62e42ff0c52d6p-1 / kExp2fN};

inline uint32_t Top12(float x) { return AsUint(x) >> 20; }

// e^xd for |xd| < 104 (before the rounding to f32).
template <bool kFused>
inline double ExpfOf(double xd) {
  double kd, r;
  if constexpr (kFused) {
    kd = FusedMultiplyAdd(kExp2fInvLn2Scaled, xd, kExp2fShift);
  } else {
    kd = kExp2fInvLn2Scaled * xd + kExp2fShift;
  }
  const uint64_t ki = AsUint64(kd);
  kd -= kExp2fShift;
  if constexpr (kFused) {
    r = FusedMultiplyAdd(kExp2fInvLn2Scaled, xd, -kd);
  } else {
    r = kExp2fInvLn2Scaled * xd - kd;
  }
  // e^x = 2^(k / N) 2^(r / N) ~= s (C0 r^3 + C1 r^2 + C2 r + 1)
  uint64_t t = kExp2fTable[ki % kExp2fN];
  t += ki << (52 - kExp2fTableBits);
  const double s = AsDouble(t);
  const double* C = kExp2fPolyScaled;
  const double z = MulAdd<kFused>(C[0], r, C[1]);
  const double r2 = r * r;
  double y = MulAdd<kFused>(C[2], r, 1.0);
  y = MulAdd<kFused>(z, r2, y);
  return y * s;
}

// ---- x^y ----

constexpr int kPowfLog2TableBits = 4;
constexpr int kPowfN = 1 << kPowfLog2TableBits;
constexpr uint32_t kPowfOff = 0x3f330000;
struct InvcLogc {
  double invc, logc;
};
constexpr InvcLogc kPowfLog2Table[kPowfN] = {
    {0x1.661ec79f8f3bep+0, -0x1.efec65b963019p-2}, {0x1.571ed4aaf883dp+0, -0x1.b0b6832d4fca4p-2},
    {0x1.49539f0f010bp+0, -0x1.7418b0a1fb77bp-2},  {0x1.3c995b0b80385p+0, -0x1.39de91a6dcf7bp-2},
    {0x1.30d190c8864a5p+0, -0x1.01d9bf3f2b631p-2}, {0x1.25e227b0b8eap+0, -0x1.97c1d1b3b7afp-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.2f9e393af3c9fp-3}, {0x1.12358f08ae5bap+0, -0x1.960cbbf788d5cp-4},
    {0x1.0953f419900a7p+0, -0x1.a6f9db6475fcep-5}, {0x1p+0, 0x0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.338ca9f24f53dp-4},  {0x1.ca4b31f026aap-1, 0x1.476a9543891bap-3},
    {0x1.b2036576afce6p-1, 0x1.e840b4ac4e4d2p-3},  {0x1.9c2d163a1aa2dp-1, 0x1.40645f0c6651cp-2},
    {0x1.886e6037841edp-1, 0x1.88e9c2c1b9ff8p-2},  {0x1.767dcf5534862p-1, 0x1.ce0a44eb17bccp-2}};
constexpr double kPowfLog2Poly[5] = {0x1.27616c9496e0bp-2, -0x1.71969a075c67ap-2, 0x1.ec70a6ca7baddp-2,
                                     -0x1.7154748bef6c8p-1, 0x1.71547652ab82bp0};
constexpr uint32_t kPowfSignBias = 1 << (kExp2fTableBits + 11);

// log2 of x given as its bits (subnormals normalised: negative exponent).
template <bool kFused>
inline double PowfLog2(uint32_t ix) {
  // x = 2^k z with z in [OFF, 2 OFF] split into N subintervals around c.
  const uint32_t tmp = ix - kPowfOff;
  const int i = (tmp >> (23 - kPowfLog2TableBits)) % kPowfN;
  const uint32_t top = tmp & 0xff800000;
  const uint32_t iz = ix - top;
  const int k = static_cast<int32_t>(top) >> 23;
  const double invc = kPowfLog2Table[i].invc;
  const double logc = kPowfLog2Table[i].logc;
  const double z = AsFloat(iz);
  // log2(x) = log1p(z / c - 1) / ln2 + log2(c) + k
  const double r = MulAdd<kFused>(z, invc, -1.0);
  const double y0 = logc + static_cast<double>(k);
  const double* A = kPowfLog2Poly;
  const double r2 = r * r;
  double y = MulAdd<kFused>(A[0], r, A[1]);
  const double p = MulAdd<kFused>(A[2], r, A[3]);
  const double r4 = r2 * r2;
  double q = MulAdd<kFused>(A[4], r, y0);
  q = MulAdd<kFused>(p, r2, q);
  y = MulAdd<kFused>(y, r4, q);
  return y;
}

// 0 if not an integer, 1 if odd, 2 if even, for the bits of a finite nonzero value.
inline int CheckInt(uint32_t iy) {
  const int e = iy >> 23 & 0xff;
  if (e < 0x7f) return 0;
  if (e > 0x7f + 23) return 2;
  if (iy & ((1 << (0x7f + 23 - e)) - 1)) return 0;
  if (iy & (1 << (0x7f + 23 - e))) return 1;
  return 2;
}

inline bool ZeroInfNan(uint32_t ix) { return 2 * ix - 1 >= 2u * 0x7f800000 - 1; }

inline bool IsSignalingF(float x) {
  const uint32_t ix = AsUint(x);
  return 2 * (ix ^ 0x00400000) > 2u * 0x7fc00000;
}

// x^y from x's bits; plain, a result near a rounding boundary is returned
// as a NaN, the mark to redo it fused.
template <bool kFused>
inline float PowfFinish(uint32_t ix, float y, uint32_t signBias) {
  const double logx = PowfLog2<kFused>(ix);
  const double ylogx = y * logx;  // cannot overflow: y is single precision
  if ((AsUint64(ylogx) >> 47 & 0xffff) >= AsUint64(126.0) >> 47) [[unlikely]] {
    // |y log(x)| >= 126
    if (ylogx > 0x1.fffffffd1d571p+6) return OverflowF(signBias);  // |x^y| > 0x1.ffffffp127
    if (ylogx <= -150.0) return UnderflowF(signBias);
  }
  const double r = PowfExp2<kFused>(ylogx, signBias);
  if (!kFused && NearF32Rounding(r)) return __builtin_nanf("");
  return static_cast<float>(r);
}

}  // namespace

float Sin(float x) { return SinInline(x); }
float Cos(float x) { return CosInline(x); }
void SinCos(float x, float& sine, float& cosine) { SinCosInline(x, sine, cosine); }

float Exp2(float x) { return Exp2Inline(x); }

float Exp(float x) {
  const double xd = x;
  const uint32_t abstop = Top12(x) & 0x7ff;
  if (abstop >= Top12(88.0f)) [[unlikely]] {
    // |x| >= 88 or x is not a number.
    if (AsUint(x) == AsUint(-__builtin_inff())) return 0.0f;
    if (abstop >= Top12(__builtin_inff())) return x + x;
    if (x > 0x1.62e42ep6f) return OverflowF(0);    // beyond log(2^128)
    if (x < -0x1.9fe368p6f) return UnderflowF(0);  // below log(2^-150)
  }
  // x N / ln2 = k + r with r in [-1/2, 1/2] and an integer k. Fused, k and r
  // come from the exact product: the plain result is redone when it lies near
  // a rounding boundary or the product near a tie of k's rounding.
  const double z = kExp2fInvLn2Scaled * xd;
  const double kd = (z + kExp2fShift) - kExp2fShift;
  const double y = ExpfOf<false>(xd);
  if (!NearF32Rounding(y) && std::fabs(z - kd) < 0.5 - 0x1p-20) [[likely]]
    return static_cast<float>(y);
  return static_cast<float>(ExpfOf<true>(xd));
}

float Pow(float x, float y) {
  uint32_t signBias = 0;
  uint32_t ix = AsUint(x);
  const uint32_t iy = AsUint(y);
  if (ix - 0x00800000 >= 0x7f800000 - 0x00800000 || ZeroInfNan(iy)) [[unlikely]] {
    // x < 2^-126, infinite or not a number, or y zero, infinite or not a number.
    if (ZeroInfNan(iy)) {
      if (2 * iy == 0) return IsSignalingF(x) ? x + y : 1.0f;
      if (ix == 0x3f800000) return IsSignalingF(y) ? x + y : 1.0f;
      if (2 * ix > 2u * 0x7f800000 || 2 * iy > 2u * 0x7f800000) return x + y;
      if (2 * ix == 2 * 0x3f800000) return 1.0f;
      if ((2 * ix < 2 * 0x3f800000) == !(iy & 0x80000000)) return 0.0f;  // |x| < 1, y = inf or |x| > 1, y = -inf
      return y * y;
    }
    if (ZeroInfNan(ix)) {
      float x2 = x * x;
      if (ix & 0x80000000 && CheckInt(iy) == 1) x2 = -x2;
      return iy & 0x80000000 ? 1 / x2 : x2;
    }
    // x and y finite and nonzero.
    if (ix & 0x80000000) {
      const int yint = CheckInt(iy);
      if (yint == 0) return InvalidF(x);
      if (yint == 1) signBias = kPowfSignBias;
      ix &= 0x7fffffff;
    }
    if (ix < 0x00800000) {
      // A subnormal x normalised: its exponent becomes negative.
      ix = AsUint(x * 0x1p23f);
      ix &= 0x7fffffff;
      ix -= 23 << 23;
    }
  }
  const float result = PowfFinish<false>(ix, y, signBias);
  if (result == result + 0.0f) [[likely]]  // not the mark of a result to redo
    return result;
  return PowfFinish<true>(ix, y, signBias);
}

}  // namespace fx::numeric
