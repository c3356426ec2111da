// fx's own transcendental functions: glibc 2.36's results, and the same bits on
// every platform (the spread's hashes are those of glibc's outputs for the f32
// functions, and of the Linux build's for the f64 ones).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "numeric/numeric.h"
#include "numeric/output_hash.h"
#include "numeric/sin_array.h"

namespace fx::numeric {
namespace {

// Inputs at the functions' thresholds and special values, inputs near pi / 2
// multiples where only an exact reduction gives glibc's result, and inputs whose
// plain evaluation lies near an f32 rounding boundary (redone fused); the
// expected bits are glibc's (x86-64, with FMA).
struct Case {
  // Name that Evaluate dispatches on, then the bit patterns of the first argument, the second
  // argument and glibc's result; y stays 0 for the one-argument functions, which never read it.
  const char* function;
  uint32_t x, y, expected;
};
// Rows one bit pattern apart, such as 0x42efffff and 0x42f00000, check the neighbouring floats on
// either side of the same point, so both sides of a branch are exercised.
constexpr Case kCases[] = {
    {"sin", 0x00000000, 0, 0x00000000},
    {"sin", 0x80000000, 0, 0x80000000},
    {"sin", 0x00000001, 0, 0x00000001},
    {"sin", 0x39800000, 0, 0x39800000},
    {"sin", 0x3f490fdb, 0, 0x3f3504f3},
    {"sin", 0x3f490fdc, 0, 0x3f3504f4},
    {"sin", 0x3f800000, 0, 0x3f576aa4},
    {"sin", 0x42c80000, 0, 0xbf01a12e},
    {"sin", 0x42efffff, 0, 0x3f14a287},
    {"sin", 0x42f00000, 0, 0x3f14a2ef},
    {"sin", 0x49742400, 0, 0xbeb33259},
    {"sin", 0x7149f2ca, 0, 0xbf4a89b0},
    {"sin", 0x7f7fffff, 0, 0xbf0599b3},
    {"sin", 0xff7fffff, 0, 0x3f0599b3},
    {"sin", 0x7f800000, 0, 0xffc00000},
    {"sin", 0x7fc00000, 0, 0x7fc00000},
    {"sin", 0x4255b0a9, 0, 0xbc7d08a9},
    {"sin", 0x42a35c07, 0, 0xbadaa3b4},
    {"sin", 0x42a35d44, 0, 0x3a44b889},
    {"sin", 0x42a97360, 0, 0x3dc7b08a},
    {"sin", 0x42cf5854, 0, 0x382ee64e},
    {"sin", 0x39e8976a, 0, 0x39e8976a},
    {"sin", 0x3a128601, 0, 0x3a128601},
    {"cos", 0x00000000, 0, 0x3f800000},
    {"cos", 0x80000000, 0, 0x3f800000},
    {"cos", 0x39800000, 0, 0x3f800000},
    {"cos", 0x3f490fdb, 0, 0x3f3504f3},
    {"cos", 0x3fc90fdb, 0, 0xb33bbd2e},
    {"cos", 0x40490fdb, 0, 0xbf800000},
    {"cos", 0x42efffff, 0, 0x3f506e74},
    {"cos", 0x42f00000, 0, 0x3f506e2a},
    {"cos", 0x49742400, 0, 0x3f6fcefd},
    {"cos", 0x7f7fffff, 0, 0x3f5a5f96},
    {"cos", 0x7f800000, 0, 0xffc00000},
    {"cos", 0x7fc00000, 0, 0x7fc00000},
    {"cos", 0x39ddb3d7, 0, 0x3f7fffff},
    {"cos", 0x3a0f1bbd, 0, 0x3f7ffffe},
    {"sinh", 0x00000000, 0, 0x00000000},
    {"sinh", 0x80000000, 0, 0x80000000},
    {"sinh", 0x31000000, 0, 0x31000000},
    {"sinh", 0x3f000000, 0, 0x3f056680},
    {"sinh", 0x3f7fffff, 0, 0x3f966cfe},
    {"sinh", 0x3f800000, 0, 0x3f966cfe},
    {"sinh", 0x41afffff, 0, 0x4ed5ad53},
    {"sinh", 0x41b00000, 0, 0x4ed5ad6e},
    {"sinh", 0xc1b00000, 0, 0xced5ad6e},
    {"sinh", 0x42b17180, 0, 0x7effb410},
    {"sinh", 0x42b17181, 0, 0x7effb490},
    {"sinh", 0xc2b171ef, 0, 0xfeffeb84},
    {"sinh", 0x42b2d4fc, 0, 0x7f7fffec},
    {"sinh", 0x42b2d4fd, 0, 0x7f800000},
    {"sinh", 0x7f800000, 0, 0x7f800000},
    {"sinh", 0xff800000, 0, 0xff800000},
    {"sinh", 0x7fc00000, 0, 0x7fc00000},
    {"exp", 0x00000000, 0, 0x3f800000},
    {"exp", 0x3f800000, 0, 0x402df854},
    {"exp", 0x42b00000, 0, 0x7ef882b7},
    {"exp", 0x42b17217, 0, 0x7f7fff84},
    {"exp", 0x42b17218, 0, 0x7f800000},
    {"exp", 0xc2cff1b4, 0, 0x00000001},
    {"exp", 0xc2cff1b5, 0, 0x00000000},
    {"exp", 0xc2d00000, 0, 0x00000000},
    {"exp", 0x7f800000, 0, 0x7f800000},
    {"exp", 0xff800000, 0, 0x00000000},
    {"exp", 0x7fc00000, 0, 0x7fc00000},
    {"exp", 0x337ffffc, 0, 0x3f800000},
    {"exp", 0x33800001, 0, 0x3f800001},
    {"exp2", 0x00000000, 0, 0x3f800000},
    {"exp2", 0x3f000000, 0, 0x3fb504f3},
    {"exp2", 0x42fe0000, 0, 0x7f000000},
    {"exp2", 0x42ffffff, 0, 0x7f7fffa7},
    {"exp2", 0x43000000, 0, 0x7f800000},
    {"exp2", 0xc3150000, 0, 0x00000001},
    {"exp2", 0xc3160000, 0, 0x00000000},
    {"exp2", 0xc3100000, 0, 0x00000020},
    {"exp2", 0x00000001, 0, 0x3f800000},
    {"exp2", 0x7f800000, 0, 0x7f800000},
    {"exp2", 0xff800000, 0, 0x00000000},
    {"exp2", 0x7fc00000, 0, 0x7fc00000},
    {"exp2", 0x33b8aa38, 0, 0x3f800000},
    {"exp2", 0x33b8aa3d, 0, 0x3f800001},
    {"expm1", 0x00000000, 0, 0x00000000},
    {"expm1", 0x33000000, 0, 0x33000000},
    {"expm1", 0x32ffffff, 0, 0x32ffffff},
    {"expm1", 0x3eb17218, 0, 0x3ed413cd},
    {"expm1", 0x3eb17219, 0, 0x3ed413ce},
    {"expm1", 0x3f851592, 0, 0x3fea09e6},
    {"expm1", 0xbf851592, 0, 0xbf257d86},
    {"expm1", 0x4195b844, 0, 0x4cfffff9},
    {"expm1", 0xc195b844, 0, 0xbf800000},
    {"expm1", 0x42b17217, 0, 0x7f7fff84},
    {"expm1", 0x42b17218, 0, 0x7f800000},
    {"expm1", 0x7f800000, 0, 0x7f800000},
    {"expm1", 0xff800000, 0, 0xbf800000},
    {"expm1", 0x7fc00000, 0, 0x7fc00000},
    {"asin", 0x00000000, 0, 0x00000000},
    {"asin", 0x80000000, 0, 0x80000000},
    {"asin", 0x31ffffff, 0, 0x31ffffff},
    {"asin", 0x32000000, 0, 0x32000000},
    {"asin", 0x3effffff, 0, 0x3f060a91},
    {"asin", 0x3f000000, 0, 0x3f060a92},
    {"asin", 0x3f799999, 0, 0x3fac615a},
    {"asin", 0x3f79999a, 0, 0x3fac615c},
    {"asin", 0x3f7fffff, 0, 0x3fc9048a},
    {"asin", 0x3f800000, 0, 0x3fc90fdb},
    {"asin", 0xbf800000, 0, 0xbfc90fdb},
    {"asin", 0x3f800001, 0, 0x7fc00000},
    {"asin", 0x7f800000, 0, 0x7fc00000},
    {"asin", 0x7fc00000, 0, 0x7fc00000},
    {"atan", 0x00000000, 0, 0x00000000},
    {"atan", 0x80000000, 0, 0x80000000},
    {"atan", 0x30ffffff, 0, 0x30ffffff},
    {"atan", 0x3edfffff, 0, 0x3ed32775},
    {"atan", 0x3ee00000, 0, 0x3ed32776},
    {"atan", 0x3f300000, 0, 0x3f1a2f81},
    {"atan", 0x3f980000, 0, 0x3f5ef387},
    {"atan", 0x401c0000, 0, 0x3f973ab9},
    {"atan", 0x4bffffff, 0, 0x3fc90fda},
    {"atan", 0x4c000000, 0, 0x3fc90fdb},
    {"atan", 0xcc000000, 0, 0xbfc90fdb},
    {"atan", 0x7f800000, 0, 0x3fc90fdb},
    {"atan", 0xff800000, 0, 0xbfc90fdb},
    {"atan", 0x7fc00000, 0, 0x7fc00000},
    {"pow", 0x41200000, 0x3f000000, 0x404a62c2},
    {"pow", 0xc0000000, 0x40400000, 0xc1000000},
    {"pow", 0xc0000000, 0x3f000000, 0xffc00000},
    {"pow", 0x00000000, 0xbf800000, 0x7f800000},
    {"pow", 0x80000000, 0xbf800000, 0xff800000},
    {"pow", 0x00000100, 0x3f000000, 0x1c3504f3},
    {"pow", 0x41200000, 0x42800000, 0x7f800000},
    {"pow", 0x3f800000, 0x7fc00000, 0x3f800000},
    {"pow", 0x7fc00000, 0x00000000, 0x3f800000},
    {"pow", 0x3f7fffff, 0x7f800000, 0x00000000},
    {"pow", 0x40000000, 0xff800000, 0x00000000},
    {"pow", 0x40000000, 0xc3160000, 0x00000000},
    {"pow", 0x3f000000, 0x43170000, 0x00000000},
    {"pow", 0x408dcb70, 0x40ccaee8, 0x46555d9c},
    {"pow", 0x40ee4e1c, 0xc0e00b5a, 0x3552bd8e},
    {"pow", 0x3fac83ec, 0xbfccc320, 0x3f1ed07e},
    {"pow", 0x3f063361, 0x40384734, 0x3e1f78fd},
    {"atan2", 0x00000000, 0xbf800000, 0x40490fdb},
    {"atan2", 0x80000000, 0xbf800000, 0xc0490fdb},
    {"atan2", 0x3f800000, 0x00000000, 0x3fc90fdb},
    {"atan2", 0xbf800000, 0x00000000, 0xbfc90fdb},
    {"atan2", 0x7f800000, 0x7f800000, 0x3f490fdb},
    {"atan2", 0xff800000, 0xff800000, 0xc016cbe4},
    {"atan2", 0x3f800000, 0xff800000, 0x40490fdb},
    {"atan2", 0xbf800000, 0x7f800000, 0x80000000},
    {"atan2", 0x7e000000, 0x3f800000, 0x3fc90fdb},
    {"atan2", 0x3f800000, 0xfe000000, 0x40490fdb},
    {"atan2", 0x3f800000, 0x3f800000, 0x3f490fdb},
    {"atan2", 0x3f000000, 0xbfc00000, 0x4034784b},
    {"atan2", 0x7fc00000, 0x3f800000, 0x7fc00000},
    {"exp", 0x4202422f, 0, 0x56fc9f1c},  // the plain evaluation rounds to ...1b
    {"exp", 0xc27c65d9, 0, 0x11fa2993},  // the plain evaluation rounds to ...92
};

// Maps a case's name to the fx function. A name that matches none records a non-fatal failure
// naming it and returns 0, so the loop goes on with the remaining cases.
float Evaluate(const std::string& f, float x, float y) {
  if (f == "sin") return Sin(x);
  if (f == "cos") return Cos(x);
  if (f == "sinh") return Sinh(x);
  if (f == "exp") return Exp(x);
  if (f == "exp2") return Exp2(x);
  if (f == "expm1") return Expm1(x);
  if (f == "asin") return Asin(x);
  if (f == "atan") return Atan(x);
  if (f == "pow") return Pow(x, y);
  if (f == "atan2") return Atan2(x, y);
  ADD_FAILURE() << f;
  return 0.0f;
}

TEST(Numeric, HardCasesGiveGlibcsResults) {
  for (const Case& c : kCases) {
    // std::bit_cast reinterprets the stored patterns bit for bit, so subnormals, negative zero,
    // infinities and NaNs reach the function exactly as written in the table.
    const float got = Evaluate(c.function, std::bit_cast<float>(c.x), std::bit_cast<float>(c.y));
    const float expected = std::bit_cast<float>(c.expected);
    // For a NaN result only NaN-ness is checked. For example, sin of infinity is listed as
    // 0xffc00000 but passes with a NaN of either sign and any payload.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.function << " " << std::hex << c.x << " " << c.y;
    } else {
      // Every other result is compared as raw bits, which tells negative zero from positive zero
      // and demands the exact last bit: sin of 0x80000000 must give 0x80000000, not +0.
      EXPECT_EQ(std::bit_cast<uint32_t>(got), c.expected) << c.function << " " << std::hex << c.x << " " << c.y;
    }
  }
}

using fx::numeric_check::HashStep;
using fx::numeric_check::Mix;
using fx::numeric_check::Random;

// Collapses every NaN to one fixed pattern, so hashes and comparisons do not depend on the sign or
// payload a platform gives its NaNs; other floats keep their 32 bits, widened to 64.
uint64_t NaNsAsOne(float x) { return std::isnan(x) ? 0x7fc00000 : std::bit_cast<uint32_t>(x); }
// The double version, used by the sampled test, whose functions all return double.
uint64_t NaNsAsOne(double x) { return std::isnan(x) ? 0x7ff8000000000000ULL : std::bit_cast<uint64_t>(x); }

// Every 4099th f32 bit pattern (a million, every exponent and sign).
struct Spread {
  // Each row pairs fx's f32 function with a lambda over the standard library's float overload,
  // plus the hash expected of both.
  const char* name;
  float (*ours)(float);
  float (*library)(float);
  uint64_t hash;
};
const Spread kSpreads[] = {
    {"sin", Sin, [](float x) { return std::sin(x); }, 0x80d90788aece05a5},
    {"cos", Cos, [](float x) { return std::cos(x); }, 0xb0ac7c9d0f711afd},
    {"sinh", Sinh, [](float x) { return std::sinh(x); }, 0x3367f6fa1699951f},
    {"exp", Exp, [](float x) { return std::exp(x); }, 0xa37110b2ad77383d},
    {"exp2", Exp2, [](float x) { return std::exp2(x); }, 0x38ff9a0b9bf00167},
    {"expm1", Expm1, [](float x) { return std::expm1(x); }, 0x0f1a4c4a3e2bfd57},
    {"asin", Asin, [](float x) { return std::asin(x); }, 0x2d501ac4a4d58c94},
    {"atan", Atan, [](float x) { return std::atan(x); }, 0x077bc1b668a1766c},
};

// Uses the header comment's stride of 4099 patterns, so both signs and every exponent appear; one
// expected hash serves every platform for fx's outputs.
TEST(Numeric, SpreadOfEveryF32GivesGlibcsBitsOnEveryPlatform) {
  for (const Spread& s : kSpreads) {
    uint64_t ours = 0, library = 0;
    // The loop runs 2^32 / 4099 = 1,047,808 times. The last input is 1,047,807 × 4099 =
    // 4,294,960,893, still below 2^32, so the uint32 cast never wraps and every pattern is
    // distinct.
    for (uint64_t i = 0; i < (1ULL << 32) / 4099; ++i) {
      const float x = std::bit_cast<float>(static_cast<uint32_t>(i * 4099));
      // HashStep mixes the index with the output, and the results are summed with wrapping uint64
      // addition, so the total does not depend on the order of the inputs while any changed output
      // changes it.
      ours += HashStep(i, NaNsAsOne(s.ours(x)));
#ifdef __GLIBC__
      // glibc's own outputs are hashed only where glibc is the C library, which confirms the fixed
      // constant really is glibc's; elsewhere only fx's hash is compared.
      library += HashStep(i, NaNsAsOne(s.library(x)));
#endif
    }
    // On a mismatch the hash actually obtained is printed in hex after the name.
    EXPECT_EQ(ours, s.hash) << s.name << std::hex << " 0x" << ours;
#ifdef __GLIBC__
    EXPECT_EQ(library, s.hash) << s.name << ": glibc";
#endif
  }
}

// A fixed pseudo-random sequence, the same everywhere.
// Two-argument and f64 functions: a million inputs, half in the ranges the
// player uses, half any bits. The f32 ones give glibc's bits; the f64 ones may
// differ from glibc's in the last bit (see src/numeric/README.md), never once
// rounded to f32, and give the Linux build's bits everywhere.
TEST(Numeric, SampledPairsAndDoublesGiveTheSameBitsOnEveryPlatform) {
  // A row holds two functions that draw inputs from a Random and evaluate fx's or the library's
  // version, the expected hash of fx's outputs, and the share of samples whose double bits may
  // differ from the library's.
  struct Sampled {
    const char* name;
    double (*ours)(Random&, bool);
    double (*library)(Random&, bool);
    uint64_t hash;
    double maxDifferingShare;
  };
  const Sampled sampled[] = {
      {"powf", [](Random& r, bool usual) -> double {
         // When usual is set, x is a uniform value in the range the player uses. Otherwise the low
         // 32 bits of Next become any float at all, NaN, infinity and subnormals included. x is
         // drawn before y, and the library lambda draws in the same order, so both see the same
         // pair.
         const float x = usual ? static_cast<float>(r.Uniform(0.0, 12.0)) : std::bit_cast<float>(static_cast<uint32_t>(r.Next()));
         const float y = usual ? static_cast<float>(r.Uniform(-8.0, 8.0)) : std::bit_cast<float>(static_cast<uint32_t>(r.Next()));
         // The float result widens to double exactly, so the hash still covers just its f32 bits.
         return Pow(x, y);
       }, [](Random& r, bool usual) -> double {
         const float x = usual ? static_cast<float>(r.Uniform(0.0, 12.0)) : std::bit_cast<float>(static_cast<uint32_t>(r.Next()));
         const float y = usual ? static_cast<float>(r.Uniform(-8.0, 8.0)) : std::bit_cast<float>(static_cast<uint32_t>(r.Next()));
         return std::pow(x, y);
       }, 0xd5c2ea3e189069d6, 0.0},
      {"atan2f", [](Random& r, bool usual) -> double {
         const float y = usual ? static_cast<float>(r.Uniform(-2.0, 2.0)) : std::bit_cast<float>(static_cast<uint32_t>(r.Next()));
         const float x = usual ? static_cast<float>(r.Uniform(-2.0, 4.0)) : std::bit_cast<float>(static_cast<uint32_t>(r.Next()));
         return Atan2(y, x);
       }, [](Random& r, bool usual) -> double {
         const float y = usual ? static_cast<float>(r.Uniform(-2.0, 2.0)) : std::bit_cast<float>(static_cast<uint32_t>(r.Next()));
         const float x = usual ? static_cast<float>(r.Uniform(-2.0, 4.0)) : std::bit_cast<float>(static_cast<uint32_t>(r.Next()));
         return std::atan2(y, x);
       }, 0xb5f44d320ca2977e, 0.0},
      {"sin", [](Random& r, bool usual) { return Sin(usual ? r.Uniform(-1e4, 1e4) : std::bit_cast<double>(r.Next())); },
       [](Random& r, bool usual) { return std::sin(usual ? r.Uniform(-1e4, 1e4) : std::bit_cast<double>(r.Next())); }, 0xd2cbf4c11fa3040b, 0.05},
      {"exp", [](Random& r, bool usual) { return Exp(usual ? r.Uniform(-90.0, 90.0) : std::bit_cast<double>(r.Next())); },
       [](Random& r, bool usual) { return std::exp(usual ? r.Uniform(-90.0, 90.0) : std::bit_cast<double>(r.Next())); }, 0xae648969d6cff9ae, 0.001},
      {"expm1", [](Random& r, bool usual) { return Expm1(usual ? r.Uniform(-1.0, 90.0) : std::bit_cast<double>(r.Next())); },
       [](Random& r, bool usual) { return std::expm1(usual ? r.Uniform(-1.0, 90.0) : std::bit_cast<double>(r.Next())); }, 0xe789309bcf265441, 0.001},
      {"pow", [](Random& r, bool usual) {
         const double x = usual ? r.Uniform(0.0, 4.0) : std::bit_cast<double>(r.Next());
         const double y = usual ? r.Uniform(0.0, 16.0) : std::bit_cast<double>(r.Next());
         return Pow(x, y);
       }, [](Random& r, bool usual) {
         const double x = usual ? r.Uniform(0.0, 4.0) : std::bit_cast<double>(r.Next());
         const double y = usual ? r.Uniform(0.0, 16.0) : std::bit_cast<double>(r.Next());
         return std::pow(x, y);
       }, 0x33f371d8e083c914, 0.001},
  };
  // 2^20 = 1,048,576 samples: even indices take the usual ranges and odd ones take raw bits.
  constexpr uint64_t kSamples = 1 << 20;
  for (const Sampled& s : sampled) {
    uint64_t hash = 0, differ = 0, differF32 = 0;
    for (uint64_t i = 0; i < kSamples; ++i) {
      // Each sample seeds its own generator from its index, so its inputs do not depend on how
      // many numbers earlier samples drew. The | 1 keeps the state nonzero, since a xorshift state
      // of 0 stays 0 forever. b is a copy, so the library call sees the same inputs as fx's.
      Random a{Mix(i + 1) | 1}, b = a;
      const double ours = s.ours(a, i % 2 == 0);
      hash += HashStep(i, NaNsAsOne(ours));
#ifdef __GLIBC__
      const double library = s.library(b, i % 2 == 0);
      // Differences are counted only where glibc is present, and NaNsAsOne makes any two NaNs
      // equal.
      if (NaNsAsOne(ours) != NaNsAsOne(library)) {
        ++differ;
        // A difference that survives rounding both doubles to float is also counted separately:
        // the f64 functions may miss in the last double bit but must not change the f32 result.
        differF32 += NaNsAsOne(static_cast<float>(ours)) != NaNsAsOne(static_cast<float>(library));
      }
#endif
    }
    EXPECT_EQ(hash, s.hash) << s.name << std::hex << " 0x" << hash;
    // For sin, 0.05 × 1,048,576 allows up to 52,428 differing samples; powf and atan2f, at 0.0,
    // must match glibc on every sample.
    EXPECT_LE(static_cast<double>(differ), s.maxDifferingShare * kSamples) << s.name;
    // Must be zero for every row, including the f64 ones whose double bits are allowed to differ.
    EXPECT_EQ(differF32, 0u) << s.name;
  }
}

// The arrays' pairs of large arguments take the polynomials two at a time: a
// spread of every f32 (small, large, infinite, not a number), in both lanes
// of a pair, against the inline functions bit for bit.
TEST(Numeric, SineAndCosineArraysGiveTheInlineBits) {
  constexpr int kRun = 1024;
  // x holds one element more than a run, so the run read from offset 1 still has kRun inputs.
  float x[kRun + 1], sine[kRun], cosine[kRun];
  // Runs of 1024 inputs 4099 patterns apart, each starting 4099 × 1024 = 4,197,376 after the
  // previous one, keep the spread test's stride.
  for (uint64_t start = 0; start < (1ULL << 32); start += 4099ULL * kRun) {
    for (int k = 0; k <= kRun; ++k) x[k] = std::bit_cast<float>(static_cast<uint32_t>(start + 4099ULL * k));
    // Lane 1 shifts the run by one element, so an input that sat first in a pair now sits second,
    // and both lanes of every pair see every kind of value.
    for (const int lane : {0, 1}) {
      // The template argument false gives sines and true gives cosines, as the comparisons below
      // require.
      SinOrCosArray<false>(x + lane, sine, kRun);
      SinOrCosArray<true>(x + lane, cosine, kRun);
      for (int k = 0; k < kRun; ++k) {
        const float v = x[lane + k];
        // ASSERT stops at the first mismatch instead of reporting up to millions of them, and the
        // failing input is printed.
        ASSERT_EQ(std::bit_cast<uint32_t>(sine[k]), std::bit_cast<uint32_t>(SinInline(v))) << v;
        ASSERT_EQ(std::bit_cast<uint32_t>(cosine[k]), std::bit_cast<uint32_t>(CosInline(v))) << v;
      }
    }
  }
}

TEST(Numeric, FloorLog2IsTheTruncatedLog2OfEveryCount) {
  // Powers of two and their neighbours, where the truncated value steps, plus the largest uint32
  // values; for example, 255 must give 7 and 256 must give 8.
  for (uint32_t n : {1u, 2u, 3u, 4u, 255u, 256u, 257u, 4096u, 0x7fffffffu, 0x80000000u, 0xffffffffu})
    EXPECT_EQ(FloorLog2(n), static_cast<int>(std::log2(static_cast<double>(n)))) << n;
  // n grows by about half each step (1, 2, 4, 7, 11, 17, and so on), giving a few dozen values
  // over every magnitude up to 2^32. The 64-bit counter lets the last step pass 2^32 and end the
  // loop.
  for (uint64_t n = 1; n < (1ULL << 32); n = n * 3 / 2 + 1) {
    const uint32_t m = static_cast<uint32_t>(n);
    EXPECT_EQ(FloorLog2(m), static_cast<int>(std::log2(static_cast<double>(m)))) << m;
  }
}

}  // namespace
}  // namespace fx::numeric
