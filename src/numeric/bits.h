// Bit views of floats and doubles for the numeric functions.
#pragma once

#include <bit>
#include <cstdint>

namespace fx::numeric::detail {

inline uint32_t AsUint(float x) { return std::bit_cast<uint32_t>(x); }
inline float AsFloat(uint32_t u) { return std::bit_cast<float>(u); }
inline uint64_t AsUint64(double x) { return std::bit_cast<uint64_t>(x); }
inline double AsDouble(uint64_t u) { return std::bit_cast<double>(u); }
inline uint32_t HighWord(double x) { return static_cast<uint32_t>(AsUint64(x) >> 32); }
inline uint32_t LowWord(double x) { return static_cast<uint32_t>(AsUint64(x)); }
inline double FromWords(uint32_t high, uint32_t low) {
  return AsDouble((static_cast<uint64_t>(high) << 32) | low);
}
inline double WithHighWord(double x, uint32_t high) { return FromWords(high, LowWord(x)); }
inline double WithLowWord(double x, uint32_t low) { return FromWords(HighWord(x), low); }

// Results of overflow, underflow and invalid operations, computed so that the
// processor's flags are raised as the C library raises them.
inline float OverflowF(uint32_t sign) {
  const float y = sign ? -0x1p97f : 0x1p97f;
  return y * 0x1p97f;
}
inline float UnderflowF(uint32_t sign) {
  const float y = sign ? -0x1p-95f : 0x1p-95f;
  return y * 0x1p-95f;
}
inline float InvalidF(float x) { return (x - x) / (x - x); }
inline double Overflow(uint32_t sign) {
  const double y = sign ? -0x1p769 : 0x1p769;
  return y * 0x1p769;
}
inline double Underflow(uint32_t sign) {
  const double y = sign ? -0x1p-767 : 0x1p-767;
  return y * 0x1p-767;
}
inline double Invalid(double x) { return (x - x) / (x - x); }

// a * b + c rounded once, as a fused multiply-add gives it, in plain double
// arithmetic: Dekker's exact product, an exact sum, and the low parts added
// with rounding to odd before the last rounding (Boldo and Melquiond's
// emulation). For operands far from overflow and underflow.
inline void TwoSum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}
inline void Split(double a, double& hi, double& lo) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  hi = t - (t - a);
  lo = a - hi;
}
inline double FusedMultiplyAdd(double a, double b, double c) {
  const double ph = a * b;
  double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  const double pl = ((ah * bh - ph) + ah * bl + al * bh) + al * bl;  // a b = ph + pl exactly
  double uh, ul;
  TwoSum(c, ph, uh, ul);
  double v, e;
  TwoSum(ul, pl, v, e);
  if (e != 0.0 && (AsUint64(v) & 1) == 0) v = AsDouble(AsUint64(v) + ((e > 0.0) == (v > 0.0) ? 1 : -1));
  return uh + v;
}

// Whether every value within d (1 +- relError) rounds to the same f32 as d:
// then a result computed with a little less or more rounding error (without
// or with fused multiply-adds) gives the same float.
inline bool RoundsToOneF32(double d, double relError) {
  const double e = (d < 0.0 ? -d : d) * relError;
  return static_cast<float>(d - e) == static_cast<float>(d + e);
}

// The same question, cheaper, for a margin of 2^-46 relative (at most 128 units
// in the last place of the double): inside the f32 normal range the rounding
// changes only at the midpoint between two f32, where the bits below the f32's
// last place are 1 followed by 28 zeros.
inline bool NearF32Rounding(double d) {
  const uint64_t u = AsUint64(d);
  const uint32_t e = (u >> 52) & 0x7ff;
  if (e - 0x381 > 0x47e - 0x381) return !RoundsToOneF32(d, 0x1p-46);  // f32 subnormal, overflow, special
  return static_cast<uint32_t>(u & 0x1FFFFFFF) - (0x10000000u - 128) < 256;
}

}  // namespace fx::numeric::detail
