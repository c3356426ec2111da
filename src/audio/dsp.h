// Numeric helpers of the music engine. Every formula here is computed in the
// precision and order the engine's sound depends on: results are compared
// sample by sample, so single and double precision are never mixed by accident.
#pragma once

#include <xmmintrin.h>
#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "numeric/numeric.h"

namespace fx {

inline float Lerp(float a, float b, float t) { return (1.0f - t) * a + t * b; }

// Maximum and minimum that return the second operand when the first is not a
// number, so that ClampF of a NaN yields its lower bound.
inline float MaxF(float a, float b) { return a > b ? a : b; }
inline float MinF(float a, float b) { return a < b ? a : b; }
inline float ClampF(float x, float lo, float hi) { return MinF(MaxF(x, lo), hi); }

inline int32_t ClampSample(int32_t n) { return n < -32767 ? -32767 : n > 32767 ? 32767 : n; }

inline float Fract(float x) { return x - std::floor(x); }

// a - b * floor(a / b), in 0 .. b - 1 for b > 0.
inline int64_t FloorMod(int64_t a, int64_t b) {
  int64_t r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}
// FloorMod for a that is usually within one period of 0 .. b - 1: no division there.
inline int64_t FloorModNear(int64_t a, int64_t b) {
  if (a >= 0) {
    if (a < b) return a;
    if (a < 2 * b) return a - b;
  } else if (a >= -b) {
    return a + b;
  }
  return FloorMod(a, b);
}
// Between 0 and 2^23 (exclusive) floor is the truncation, exact through an
// int32; zero keeps its sign through std::floor.
inline float FloorF(float q) {
  return q > 0.0f && q < 8388608.0f ? static_cast<float>(_mm_cvtt_ss2si(_mm_set_ss(q))) : std::floor(q);
}
inline float FloorModF(float x, float y) { return x - FloorF(x / y) * y; }
inline double FloorModD(double x, double y) { return x - std::floor(x / y) * y; }

// Truncation toward zero as the processor does it: a value that is not a
// number or does not fit gives the integer 0x80000000 (whose low 16 bits are 0).
inline int32_t TruncToInt(float x) { return _mm_cvtt_ss2si(_mm_set_ss(x)); }
inline int32_t TruncToInt(double x) { return _mm_cvttsd_si32(_mm_set_sd(x)); }
// The low 16 bits of the truncated value, without clamping.
inline int16_t StoreLow16(float x) { return static_cast<int16_t>(TruncToInt(x)); }

// tanh as sinh / cosh of the double argument, the sinh rounded to f32 first.
// The careful form takes both from one expm1 of |x| (t = e^|x| - 1: sinh =
// (t + t / (t + 1)) / 2, cosh = 1 + t * t / (t + 1) / 2), which gives the same
// f32 result as glibc's sinh and cosh for every f32 input (checked for all of
// them). Where that sinh no longer fits an f32 (|x| beyond about
// 89.4159851) the quotient would be infinite: it saturates there, and only there.
[[gnu::noinline]] inline float TanhCareful(float x) {
  if (std::fabs(x) > 90.0f) return x > 0.0f ? 1.0f : -1.0f;
  const double t = numeric::Expm1(std::fabs(static_cast<double>(x)));
  const double u = t / (t + 1.0);
  const double sinhAbs = 0.5 * (t + u);
  const double cosh = 1.0 + 0.5 * t * u;
  const float s = static_cast<float>(std::copysign(sinhAbs, static_cast<double>(x)));
  if (std::isinf(s)) return x > 0.0f ? 1.0f : -1.0f;
  return static_cast<float>(s / cosh);
}

// Whether every value within d * (1 +- relError) rounds to the same f32 as d.
inline bool RoundsToOneF32(double d, double relError) {
  const double e = std::fabs(d) * relError;
  return static_cast<float>(d - e) == static_cast<float>(d + e);
}

// TanhCareful at about two thirds of the latency, for the filters' feedback
// loops where it runs once per sample. Below 1, sinh(a) / a and cosh(a) come
// from their series in a * a (to a^19 and a^20, evaluated by Estrin's scheme,
// which shortens the chain of dependent operations); from 1 on, from e^a and
// e^-a. The quotient is a product with 1 / cosh, worked out beside the sinh.
// Both values are within 2^-47 of the true ones, the careful ones within 2^-50:
// whenever a value lies so near an f32 rounding boundary that the two might
// round apart (2^-44 of margin; about one input in two million), the careful
// form answers. Every f32 input was compared with TanhCareful: identical.
template <typename T>
[[gnu::always_inline]] inline void TanhSeries(T a, T& sinhAbs, T& sech) {
  const T z = a * a, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
  const T s01 = 1.0 + z * (1.0 / 6), s23 = 1.0 / 120 + z * (1.0 / 5040),
          s45 = 1.0 / 362880 + z * (1.0 / 39916800), s67 = 1.0 / 6227020800 + z * (1.0 / 1307674368000),
          s89 = 1.0 / 355687428096000 + z * (1.0 / 121645100408832000);
  const T c01 = 1.0 + z * 0.5, c23 = 1.0 / 24 + z * (1.0 / 720), c45 = 1.0 / 40320 + z * (1.0 / 3628800),
          c67 = 1.0 / 479001600 + z * (1.0 / 87178291200),
          c89 = 1.0 / 20922789888000 + z * (1.0 / 6402373705728000);
  constexpr double c10 = 1.0 / 2432902008176640000;
  sinhAbs = a * ((s01 + z2 * s23) + z4 * (s45 + z2 * s67) + z8 * s89);
  sech = 1.0 / ((c01 + z2 * c23) + z4 * (c45 + z2 * c67) + z8 * (c89 + z2 * c10));
}

// The end of TanhF from |sinh| and 1 / cosh: the quotient, or the careful form
// near an f32 rounding boundary.
[[gnu::always_inline]] inline float TanhFinish(float x, double sinhAbs, double sech) {
  constexpr double kMargin = 0x1p-44;
  if (!RoundsToOneF32(sinhAbs, kMargin)) return TanhCareful(x);
  const double q = static_cast<double>(static_cast<float>(sinhAbs)) * sech;
  if (!RoundsToOneF32(q, kMargin)) return TanhCareful(x);
  return std::copysign(static_cast<float>(q), x);
}

inline float TanhF(float x) {
  const double a = std::fabs(static_cast<double>(x));
  double sinhAbs, sech;
  if (a < 1.0) {
    TanhSeries(a, sinhAbs, sech);
  } else if (a <= 89.0) {
    const double e = numeric::Exp(a), eInv = numeric::Exp(-a);
    sinhAbs = 0.5 * (e - eInv);
    sech = 2.0 / (e + eInv);
  } else {
    return TanhCareful(x);  // the f32 sinh overflows soon: saturation, or not a number
  }
  return TanhFinish(x, sinhAbs, sech);
}

// TanhF of lanes 0 and 1 of an f32 vector at once (lanes 2 and 3 are not
// used), for the two channels of a filter's feedback loop: each lane goes
// through the same operations as TanhF, so it gets the same result. A pair
// with a lane outside the series' range, or near an f32 rounding boundary,
// takes TanhF lane by lane.
[[gnu::noinline]] inline __m128 TanhPairByLane(__m128 x) {
  alignas(16) float v[4];
  _mm_store_ps(v, x);
  return _mm_setr_ps(TanhF(v[0]), TanhF(v[1]), 0.0f, 0.0f);
}

// Whether both lanes of d pass RoundsToOneF32(d, relError).
[[gnu::always_inline]] inline bool PairRoundsToOneF32(__m128d d, double relError) {
  const __m128d e = _mm_mul_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), d), _mm_set1_pd(relError));
  const __m128 below = _mm_cvtpd_ps(_mm_sub_pd(d, e)), above = _mm_cvtpd_ps(_mm_add_pd(d, e));
  return (_mm_movemask_ps(_mm_cmpeq_ps(below, above)) & 3) == 3;
}

inline __m128 TanhPair(__m128 x) {
  const __m128d a = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_cvtps_pd(x));
  if (_mm_movemask_pd(_mm_cmplt_pd(a, _mm_set1_pd(1.0))) != 3) return TanhPairByLane(x);
  __m128d sinhAbs, sech;
  TanhSeries(a, sinhAbs, sech);
  constexpr double kMargin = 0x1p-44;
  if (!PairRoundsToOneF32(sinhAbs, kMargin)) return TanhPairByLane(x);
  const __m128d q = _mm_mul_pd(_mm_cvtps_pd(_mm_cvtpd_ps(sinhAbs)), sech);
  if (!PairRoundsToOneF32(q, kMargin)) return TanhPairByLane(x);
  const __m128 sign = _mm_set1_ps(-0.0f);
  return _mm_or_ps(_mm_andnot_ps(sign, _mm_cvtpd_ps(q)), _mm_and_ps(sign, x));
}

// Operators that combine a value a with a modulation value b.
enum CombineOp : uint8_t {
  kCombineReplace = 0,
  kCombineAdd = 1,
  kCombineSubtract = 2,
  kCombineMultiply = 3,
  kCombineDivide = 4,
};
constexpr uint8_t kMaxCombineOp = kCombineDivide;

// An operator byte beyond 4 (rejected at load) leaves a unchanged.
inline float Combine(uint8_t op, float a, float b) {
  switch (op) {
    case kCombineReplace: return b;
    case kCombineAdd: return a + b;
    case kCombineSubtract: return a - b;
    case kCombineMultiply: return a * b;
    case kCombineDivide: return a / b;
    default: return a;
  }
}

// Combine with the operator fixed at compile time, for loops over a block.
template <uint8_t kOp>
[[gnu::always_inline]] inline float CombineOf(float a, float b) {
  return Combine(kOp, a, b);
}
// Calls f.template operator()<kOp>() for an operator byte (bytes beyond 4 as 5:
// a unchanged), so that a loop over samples is compiled once per operator.
template <typename F>
inline void WithCombine(uint8_t op, F&& f) {
  switch (op) {
    case kCombineReplace: return f.template operator()<kCombineReplace>();
    case kCombineAdd: return f.template operator()<kCombineAdd>();
    case kCombineSubtract: return f.template operator()<kCombineSubtract>();
    case kCombineMultiply: return f.template operator()<kCombineMultiply>();
    case kCombineDivide: return f.template operator()<kCombineDivide>();
    default: return f.template operator()<kMaxCombineOp + 1>();
  }
}

// The noise generator shared by the oscillator and the delay line: the linear
// congruential generator of the C runtime the songs were written with, so that
// noise sounds the same on every platform.
struct NoiseGenerator {
  uint32_t state = 1;

  void Seed(uint32_t seed) { state = seed; }
  int32_t Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
  }
};

// The music is IEEE arithmetic to the last bit, denormals included: a state
// that decays toward 0 ends in denormal floats that still divide, add and
// multiply as they say (flushed to zero, 0 / state would become 0 / 0). While
// it lives, the guard makes sure the caller's mode neither flushes denormals
// nor rounds other than to nearest, and restores that mode afterwards.
class IeeeArithmetic {
 public:
  IeeeArithmetic() : saved_(_mm_getcsr()) {
    if ((saved_ & kModes) != 0) _mm_setcsr(saved_ & ~kModes);
  }
  ~IeeeArithmetic() {  // the exception flags raised meanwhile stay raised
    if ((saved_ & kModes) != 0) _mm_setcsr(saved_ | (_mm_getcsr() & kExceptionFlags));
  }
  IeeeArithmetic(const IeeeArithmetic&) = delete;
  IeeeArithmetic& operator=(const IeeeArithmetic&) = delete;

 private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kRoundingControl = 0x6000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  static constexpr unsigned kModes = kFlushToZero | kRoundingControl | kDenormalsAreZero;
  static constexpr unsigned kExceptionFlags = 0x003F;
  unsigned saved_;
};

}  // namespace fx
