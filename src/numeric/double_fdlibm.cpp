// Double-precision e^x - 1 and sine: fdlibm's algorithms adapted to C++ (the
// polynomial of e^x - 1 evaluated in the split order glibc uses).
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

namespace fx::numeric {
namespace {

using namespace detail;

// 2 / pi in 24-bit pieces, 396 hex digits.
constexpr int32_t kTwoOverPi[] = {
    0xA2F983, 0x6E4E44, 0x1529FC, 0x2757D1, 0xF534DD, 0xC0DB62, 0x95993C, 0x439041, 0xFE5163, 0xABDEBB, 0xC561B7,
    0x246E3A, 0x424DD2, 0xE00649, 0x2EEA09, 0xD1921C, 0xFE1DEB, 0x1CB129, 0xA73EE8, 0x8235F5, 0x2EBB44, 0x84E99C,
    0x7026B4, 0x5F7E41, 0x3991D6, 0x398353, 0x39F49C, 0x845F8B, 0xBDF928, 0x3B1FF8, 0x97FFDE, 0x05980F, 0xEF2F11,
    0x8B5A0A, 0x6D1F6D, 0x367ECF, 0x27CB09, 0xB74F46, 0x3F669E, 0x5FEA2D, 0x7527BA, 0xC7EBE5, 0xF17B3D, 0x0739F7,
    0x8A5292, 0xEA6BFB, 0x5FB11F, 0x8D5D08, 0x560330, 0x46FC7B, 0x6BABF0, 0xCFBC20, 0x9AF436, 0x1DA9E3, 0x91615E,
    0xE61B08, 0x659985, 0x5F14A0, 0x68408D, 0xFFD880, 0x4D7327, 0x310606, 0x1556CA, 0x73A8C9, 0x60E27B, 0xC08C6B,
};

// The high words of n pi / 2 for n = 1 .. 32.
constexpr int32_t kNPio2High[] = {
    0x3FF921FB, 0x400921FB, 0x4012D97C, 0x401921FB, 0x401F6A7A, 0x4022D97C, 0x4025FDBB, 0x402921FB,
    0x402C463A, 0x402F6A7A, 0x4031475C, 0x4032D97C, 0x40346B9C, 0x4035FDBB, 0x40378FDB, 0x403921FB,
    0x403AB41B, 0x403C463A, 0x403DD85A, 0x403F6A7A, 0x40407E4C, 0x4041475C, 0x4042106C, 0x4042D97C,
    0x4043A28C, 0x40446B9C, 0x404534AC, 0x4045FDBB, 0x4046C6CB, 0x40478FDB, 0x404858EB, 0x404921FB,
};

constexpr double kTwo24 = 1.67772160000000000000e+07, kTwoN24 = 5.96046447753906250000e-08;

// x (nx pieces of 24 bits scaled by 2^e0) modulo pi / 2 into y[0] + y[1];
// returns the quadrant's last three bits.
int KernelRemPio2(const double* x, double* y, int e0, int nx) {
  constexpr double kPio2Pieces[] = {
      1.57079625129699707031e+00, 7.54978941586159635335e-08, 5.39030252995776476554e-15,
      3.28200341580791294123e-22, 1.27065575308067607349e-29, 1.22933308981111328932e-36,
      2.73370053816464559624e-44, 2.16741683877804819444e-51,
  };
  int32_t jz, jx, jv, jp, jk, carry, n, iq[20], i, j, k, m, q0, ih;
  double z, fw, f[20], fq[20] = {}, q[20];
  jk = 4;  // two doubles of precision
  jp = jk;
  jx = nx - 1;
  jv = (e0 - 3) / 24;
  if (jv < 0) jv = 0;
  q0 = e0 - 24 * (jv + 1);
  // f[0] .. f[jx + jk] with f[jx + jk] = ipio2[jv + jk]
  j = jv - jx;
  m = jx + jk;
  for (i = 0; i <= m; i++, j++) f[i] = j < 0 ? 0.0 : static_cast<double>(kTwoOverPi[j]);
  for (i = 0; i <= jk; i++) {
    for (j = 0, fw = 0.0; j <= jx; j++) fw += x[j] * f[jx + i - j];
    q[i] = fw;
  }
  jz = jk;
  for (;;) {
    // q[] distilled into iq[] in reverse.
    for (i = 0, j = jz, z = q[jz]; j > 0; i++, j--) {
      fw = static_cast<double>(static_cast<int32_t>(kTwoN24 * z));
      iq[i] = static_cast<int32_t>(z - kTwo24 * fw);
      z = q[j - 1] + fw;
    }
    z = std::ldexp(z, q0);
    z -= 8.0 * std::floor(z * 0.125);  // integers >= 8 trimmed off
    n = static_cast<int32_t>(z);
    z -= static_cast<double>(n);
    ih = 0;
    if (q0 > 0) {  // iq[jz - 1] needed for n
      i = iq[jz - 1] >> (24 - q0);
      n += i;
      iq[jz - 1] -= i << (24 - q0);
      ih = iq[jz - 1] >> (23 - q0);
    } else if (q0 == 0) {
      ih = iq[jz - 1] >> 23;
    } else if (z >= 0.5) {
      ih = 2;
    }
    if (ih > 0) {  // q > 0.5: 1 - q
      n += 1;
      carry = 0;
      for (i = 0; i < jz; i++) {
        j = iq[i];
        if (carry == 0) {
          if (j != 0) {
            carry = 1;
            iq[i] = 0x1000000 - j;
          }
        } else {
          iq[i] = 0xffffff - j;
        }
      }
      if (q0 > 0) {
        switch (q0) {
          case 1: iq[jz - 1] &= 0x7fffff; break;
          case 2: iq[jz - 1] &= 0x3fffff; break;
        }
      }
      if (ih == 2) {
        z = 1.0 - z;
        if (carry != 0) z -= std::ldexp(1.0, q0);
      }
    }
    // More terms when the result cancelled.
    if (z == 0.0) {
      j = 0;
      for (i = jz - 1; i >= jk; i--) j |= iq[i];
      if (j == 0) {
        for (k = 1; iq[jk - k] == 0; k++) {
        }
        for (i = jz + 1; i <= jz + k; i++) {
          f[jx + i] = static_cast<double>(kTwoOverPi[jv + i]);
          for (j = 0, fw = 0.0; j <= jx; j++) fw += x[j] * f[jx + i - j];
          q[i] = fw;
        }
        jz += k;
        continue;
      }
    }
    break;
  }
  // Zero terms chopped off, or z broken into 24 bits.
  if (z == 0.0) {
    jz -= 1;
    q0 -= 24;
    while (iq[jz] == 0) {
      jz--;
      q0 -= 24;
    }
  } else {
    z = std::ldexp(z, -q0);
    if (z >= kTwo24) {
      fw = static_cast<double>(static_cast<int32_t>(kTwoN24 * z));
      iq[jz] = static_cast<int32_t>(z - kTwo24 * fw);
      jz += 1;
      q0 += 24;
      iq[jz] = static_cast<int32_t>(fw);
    } else {
      iq[jz] = static_cast<int32_t>(z);
    }
  }
  fw = std::ldexp(1.0, q0);
  for (i = jz; i >= 0; i--) {
    q[i] = fw * static_cast<double>(iq[i]);
    fw *= kTwoN24;
  }
  for (i = jz; i >= 0; i--) {
    for (fw = 0.0, k = 0; k <= jp && k <= jz - i; k++) fw += kPio2Pieces[k] * q[i + k];
    fq[jz - i] = fw;
  }
  fw = 0.0;
  for (i = jz; i >= 0; i--) fw += fq[i];
  y[0] = ih == 0 ? fw : -fw;
  fw = fq[0] - fw;
  for (i = 1; i <= jz; i++) fw += fq[i];
  y[1] = ih == 0 ? fw : -fw;
  return n & 7;
}

// x modulo pi / 2 into y[0] + y[1]; returns the quadrant n.
int32_t RemPio2(double x, double* y) {
  constexpr double kInvPio2 = 6.36619772367581382433e-01;
  constexpr double kPio2_1 = 1.57079632673412561417e+00, kPio2_1t = 6.07710050650619224932e-11;
  constexpr double kPio2_2 = 6.07710050630396597660e-11, kPio2_2t = 2.02226624879595063154e-21;
  constexpr double kPio2_3 = 2.02226624871116645580e-21, kPio2_3t = 8.47842766036889956997e-32;
  double z = 0.0, w, t, r, fn;
  double tx[3];
  int32_t i, j, n;
  const int32_t hx = static_cast<int32_t>(HighWord(x));
  const int32_t ix = hx & 0x7fffffff;
  if (ix <= 0x3fe921fb) {  // |x| <= pi / 4
    y[0] = x, y[1] = 0;
    return 0;
  }
  if (ix < 0x4002d97c) {  // |x| < 3 pi / 4: n = +-1
    if (hx > 0) {
      z = x - kPio2_1;
      if (ix != 0x3ff921fb) {  // 33 + 53 bits of pi suffice
        y[0] = z - kPio2_1t;
        y[1] = (z - y[0]) - kPio2_1t;
      } else {  // near pi / 2: 33 + 33 + 53 bits
        z -= kPio2_2;
        y[0] = z - kPio2_2t;
        y[1] = (z - y[0]) - kPio2_2t;
      }
      return 1;
    }
    z = x + kPio2_1;
    if (ix != 0x3ff921fb) {
      y[0] = z + kPio2_1t;
      y[1] = (z - y[0]) + kPio2_1t;
    } else {
      z += kPio2_2;
      y[0] = z + kPio2_2t;
      y[1] = (z - y[0]) + kPio2_2t;
    }
    return -1;
  }
  if (ix <= 0x413921fb) {  // |x| <= 2^19 pi / 2
    t = std::fabs(x);
    n = static_cast<int32_t>(t * kInvPio2 + 0.5);
    fn = static_cast<double>(n);
    r = t - fn * kPio2_1;
    w = fn * kPio2_1t;  // first round good to 85 bits
    if (n < 32 && ix != kNPio2High[n - 1]) {
      y[0] = r - w;  // no cancellation
    } else {
      j = ix >> 20;
      y[0] = r - w;
      i = j - ((HighWord(y[0]) >> 20) & 0x7ff);
      if (i > 16) {  // a second round, good to 118 bits
        t = r;
        w = fn * kPio2_2;
        r = t - w;
        w = fn * kPio2_2t - ((t - r) - w);
        y[0] = r - w;
        i = j - ((HighWord(y[0]) >> 20) & 0x7ff);
        if (i > 49) {  // a third, 151 bits
          t = r;
          w = fn * kPio2_3;
          r = t - w;
          w = fn * kPio2_3t - ((t - r) - w);
          y[0] = r - w;
        }
      }
    }
    y[1] = (r - y[0]) - w;
    if (hx < 0) {
      y[0] = -y[0], y[1] = -y[1];
      return -n;
    }
    return n;
  }
  if (ix >= 0x7ff00000) {  // infinite or not a number
    y[0] = y[1] = x - x;
    return 0;
  }
  // z = scalbn(|x|, ilogb(x) - 23) in three 24-bit pieces.
  const int e0 = (ix >> 20) - 1046;
  z = FromWords(static_cast<uint32_t>(ix - (e0 << 20)), LowWord(x));
  for (i = 0; i < 2; i++) {
    tx[i] = static_cast<double>(static_cast<int32_t>(z));
    z = (z - tx[i]) * kTwo24;
  }
  tx[2] = z;
  int nx = 3;
  while (tx[nx - 1] == 0.0) nx--;
  n = KernelRemPio2(tx, y, e0, nx);
  if (hx < 0) {
    y[0] = -y[0], y[1] = -y[1];
    return -n;
  }
  return n;
}

// sin(x + y) for |x| <= pi / 4, y the tail of x (iy = 0 when y is 0).
double KernelSin(double x, double y, int iy) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const uint32_t ix = HighWord(x) & 0x7fffffff;
  if (ix < 0x3e400000) {  // |x| < 2^-27
    if (static_cast<int>(x) == 0) return x;
  }
  const double z = x * x;
  const double v = z * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  if (iy == 0) return x + v * (S1 + z * r);
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) for |x| <= pi / 4.
double KernelCos(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const uint32_t ix = HighWord(x) & 0x7fffffff;
  if (ix < 0x3e400000) {  // |x| < 2^-27
    if (static_cast<int>(x) == 0) return 1.0;
  }
  const double z = x * x;
  const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  if (ix < 0x3FD33333) return 1.0 - (0.5 * z - (z * r - x * y));  // |x| < 0.3
  double qx;
  if (ix > 0x3fe90000) {  // |x| > 0.78125
    qx = 0.28125;
  } else {
    qx = FromWords(ix - 0x00200000, 0);  // x / 4
  }
  const double hz = 0.5 * z - qx;
  const double a = 1.0 - qx;
  return a - (hz - (z * r - x * y));
}

}  // namespace

double Sin(double x) {
  double y[2];
  const uint32_t ix = HighWord(x) & 0x7fffffff;
  if (ix <= 0x3fe921fb) return KernelSin(x, 0.0, 0);  // |x| <= pi / 4
  if (ix >= 0x7ff00000) return x - x;                 // infinite or not a number
  const int32_t n = RemPio2(x, y);
  switch (n & 3) {
    case 0: return KernelSin(y[0], y[1], 1);
    case 1: return KernelCos(y[0], y[1]);
    case 2: return -KernelSin(y[0], y[1], 1);
    default: return -KernelCos(y[0], y[1]);
  }
}

double Expm1(double x) {
  constexpr double kHuge = 1.0e+300, kTiny = 1.0e-300;
  constexpr double kOverflowThreshold = 7.09782712893383973096e+02;
  constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10,
                   kInvLn2 = 1.44269504088896338700e+00;
  constexpr double Q1 = -3.33333333333331316428e-02, Q2 = 1.58730158725481460165e-03,
                   Q3 = -7.93650757867487942473e-05, Q4 = 4.00821782732936239552e-06,
                   Q5 = -2.01099218183624371326e-07;
  double y, hi, lo, c = 0.0, t, e, hxs, hfx, r1;
  int32_t k;
  uint32_t hx = HighWord(x);
  const uint32_t xsb = hx & 0x80000000;
  hx &= 0x7fffffff;
  // Huge and non-finite arguments.
  if (hx >= 0x4043687A) {    // |x| >= 56 ln2
    if (hx >= 0x40862E42) {  // |x| >= 709.78...
      if (hx >= 0x7ff00000) {
        if (((hx & 0xfffff) | LowWord(x)) != 0) return x + x;
        return xsb == 0 ? x : -1.0;
      }
      if (x > kOverflowThreshold) return Overflow(0);
    }
    if (xsb != 0) {
      if (x + kTiny < 0.0) return kTiny - 1.0;  // -1 with inexact
    }
  }
  // Argument reduction.
  if (hx > 0x3fd62e42) {    // |x| > ln2 / 2
    if (hx < 0x3FF0A2B2) {  // and |x| < 1.5 ln2
      if (xsb == 0) {
        hi = x - kLn2Hi, lo = kLn2Lo, k = 1;
      } else {
        hi = x + kLn2Hi, lo = -kLn2Lo, k = -1;
      }
    } else {
      k = static_cast<int32_t>(kInvLn2 * x + (xsb == 0 ? 0.5 : -0.5));
      t = k;
      hi = x - t * kLn2Hi;  // exact here
      lo = t * kLn2Lo;
    }
    x = hi - lo;
    c = (hi - x) - lo;
  } else if (hx < 0x3c900000) {  // |x| < 2^-54: x
    t = kHuge + x;
    return x - (t - (kHuge + x));
  } else {
    k = 0;
  }
  // x is now in the primary range; the polynomial in three parts.
  hfx = 0.5 * x;
  hxs = x * hfx;
  const double R1 = 1.0 + hxs * Q1, h2 = hxs * hxs;
  const double R2 = Q2 + hxs * Q3, h4 = h2 * h2;
  const double R3 = Q4 + hxs * Q5;
  r1 = R1 + h2 * R2 + h4 * R3;
  t = 3.0 - r1 * hfx;
  e = hxs * ((r1 - t) / (6.0 - x * t));
  if (k == 0) return x - (x * e - hxs);
  e = (x * (e - c) - c);
  e -= hxs;
  if (k == -1) return 0.5 * (x - e) - 0.5;
  if (k == 1) {
    if (x < -0.25) return -2.0 * (e - (x + 0.5));
    return 1.0 + 2.0 * (x - e);
  }
  if (k <= -2 || k > 56) {  // e^x - 1 suffices
    y = 1.0 - (e - x);
    y = WithHighWord(y, HighWord(y) + (static_cast<uint32_t>(k) << 20));  // k added to y's exponent
    return y - 1.0;
  }
  if (k < 20) {
    t = FromWords(0x3ff00000 - (0x200000 >> k), 0);  // 1 - 2^-k
    y = t - (e - x);
    y = WithHighWord(y, HighWord(y) + (static_cast<uint32_t>(k) << 20));
  } else {
    t = FromWords(static_cast<uint32_t>((0x3ff - k) << 20), 0);  // 2^-k
    y = x - (e + t);
    y += 1.0;
    y = WithHighWord(y, HighWord(y) + (static_cast<uint32_t>(k) << 20));
  }
  return y;
}

}  // namespace fx::numeric
