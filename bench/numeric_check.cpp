// Compares fx's own transcendental functions (src/numeric) with the C
// library's, and hashes their outputs so that two builds can be compared:
// every f32 input of the one-argument float functions, a fixed pseudo-random
// sample of the others. Built for Linux here and with mingw-w64 for Windows
// (run under Wine): equal hashes mean equal bits for every input checked.
//   numeric_check [--step N] [--samples N] [--threads N] [name...]
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/dsp.h"
#include "numeric/numeric.h"
#include "numeric/output_hash.h"
#include "numeric/sincos.h"
#include "numeric/sinh.h"

namespace {

namespace nm = fx::numeric;

// The filters' tanh as it was written on the C library's functions.
float ReferenceTanhCareful(float x) {
  // Above 90 in magnitude the result is ±1 at once. Otherwise, with t = e^a - 1 and u = t / (t +
  // 1) = 1 - e^-a, sinh a = (t + u) / 2 and cosh a = 1 + t·u / 2. For x = 0.5: t ≈ 0.6487, u ≈
  // 0.3935, sinh ≈ 0.5211, cosh ≈ 1.1276, and the result is ≈ 0.4621.
  if (std::fabs(x) > 90.0f) return x > 0.0f ? 1.0f : -1.0f;
  const double t = std::expm1(std::fabs(static_cast<double>(x)));
  const double u = t / (t + 1.0);
  const double sinhAbs = 0.5 * (t + u);
  const double cosh = 1.0 + 0.5 * t * u;
  // sinh is rounded to float before the division; when that rounding overflows to infinity, the
  // result is ±1.
  const float s = static_cast<float>(std::copysign(sinhAbs, static_cast<double>(x)));
  if (std::isinf(s)) return x > 0.0f ? 1.0f : -1.0f;
  return static_cast<float>(s / cosh);
}
// Takes sinh and sech of |x| from fx::TanhSeries below 1, from exp(a) and exp(-a) up to 89, and
// from the careful version beyond that; a NaN fails both comparisons and goes to the careful
// version too.
float ReferenceTanh(float x) {
  const double a = std::fabs(static_cast<double>(x));
  double sinhAbs, sech;
  if (a < 1.0) {
    fx::TanhSeries(a, sinhAbs, sech);
  } else if (a <= 89.0) {
    const double e = std::exp(a), eInv = std::exp(-a);
    sinhAbs = 0.5 * (e - eInv);
    sech = 2.0 / (e + eInv);
  } else {
    return ReferenceTanhCareful(x);
  }
  constexpr double kMargin = 0x1p-44;
  // When fx::RoundsToOneF32 rejects sinh, or the product below, with the margin 0x1p-44, the
  // careful version decides instead.
  if (!fx::RoundsToOneF32(sinhAbs, kMargin)) return ReferenceTanhCareful(x);
  // sinh is rounded to float before it is multiplied by sech, as the careful version rounds it
  // before dividing by cosh; copysign then gives negative inputs the mirrored result.
  const double q = static_cast<double>(static_cast<float>(sinhAbs)) * sech;
  if (!fx::RoundsToOneF32(q, kMargin)) return ReferenceTanhCareful(x);
  return std::copysign(static_cast<float>(q), x);
}

using fx::numeric_check::HashStep;
using fx::numeric_check::Mix;
using fx::numeric_check::Random;

// Counts and an order-free hash: the sum of a mix of each input index and output.
struct Tally {
  // `differ` skips pairs that are both NaN, whose bits may still differ. `hash` is a wrapping sum,
  // so neither the order of the inputs nor how they are split among threads changes it.
  uint64_t inputs = 0, differ = 0, hash = 0;
  void Add(uint64_t index, uint64_t ours, uint64_t reference, bool bothNan) {
    ++inputs;
    if (ours != reference && !bothNan) ++differ;
    hash += HashStep(index, ours);
  }
  void Merge(const Tally& o) { inputs += o.inputs, differ += o.differ, hash += o.hash; }
};

// Compares exact bit patterns, so +0 and -0 count as different outputs.
uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }
uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

// A fixed sequence, the same on every platform.
template <typename Body>
Tally Parallel(uint64_t count, int threads, Body body) {
  // Thread t takes indices t, t + threads, t + 2·threads and so on into its own Tally, so no two
  // threads share one. With 10 inputs and 3 threads, thread 0 gets 0, 3, 6, 9, thread 1 gets 1, 4,
  // 7, and thread 2 gets 2, 5, 8. With 0 threads nothing runs and the tally stays empty.
  std::vector<Tally> parts(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (uint64_t i = t; i < count; i += threads) body(i, parts[t]);
    });
  for (auto& th : pool) th.join();
  Tally all;
  for (const Tally& p : parts) all.Merge(p);
  return all;
}

void Report(const char* name, const Tally& t) {
  std::printf("%-8s inputs %12" PRIu64 "  differ from the C library %10" PRIu64 "  hash %016" PRIx64 "\n", name,
              t.inputs, t.differ, t.hash);
  // Flushed so each line shows as soon as its function is done, even when stdout is a pipe.
  std::fflush(stdout);
}

struct Unary {
  const char* name;
  float (*ours)(float);
  float (*reference)(float);
};

}  // namespace

int main(int argc, char** argv) {
  // By default all 2^32 float bit patterns are tried, 20,000,000 samples are drawn, and one thread
  // runs. An option given last without its value falls through and is taken as a name.
  uint64_t step = 1, samples = 20000000;
  int threads = 1;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--step") && i + 1 < argc) {
      step = std::strtoull(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--samples") && i + 1 < argc) {
      samples = std::strtoull(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else {
      names.push_back(argv[i]);
    }
  }
  const auto wanted = [&](const char* name) {
    if (names.empty()) return true;
    for (const auto& n : names)
      if (n == name) return true;
    return false;
  };

  // The captureless lambdas convert to the function pointers; std::sin on a float calls the float
  // overload.
  const Unary unary[] = {
      {"sinf", nm::Sin, [](float x) { return std::sin(x); }},
      {"cosf", nm::Cos, [](float x) { return std::cos(x); }},
      {"sinhf", nm::Sinh, [](float x) { return std::sinh(x); }},
      {"expf", nm::Exp, [](float x) { return std::exp(x); }},
      {"exp2f", nm::Exp2, [](float x) { return std::exp2(x); }},
      {"expm1f", nm::Expm1, [](float x) { return std::expm1(x); }},
      {"asinf", nm::Asin, [](float x) { return std::asin(x); }},
      {"atanf", nm::Atan, [](float x) { return std::atan(x); }},
      {"tanhf", fx::TanhF, ReferenceTanh},
  };
  for (const Unary& f : unary) {
    if (!wanted(f.name)) continue;
    // Input i is the bit pattern i * step, so step 256 gives 16,777,216 inputs: 0, 256, 512 and so
    // on.
    const uint64_t count = (1ULL << 32) / step;
    Report(f.name, Parallel(count, threads, [&](uint64_t i, Tally& t) {
             const float x = std::bit_cast<float>(static_cast<uint32_t>(i * step));
             const float a = f.ours(x), b = f.reference(x);
             // Pairs that are both NaN are not counted as differing, but the hash still takes our
             // bits.
             t.Add(i, Bits(a), Bits(b), std::isnan(a) && std::isnan(b));
           }));
  }

  // Two arguments and doubles: half in the ranges the player uses, half any bits.
  if (wanted("sincosf")) {
    const uint64_t count = (1ULL << 32) / step;
    Report("sincosf", Parallel(count, threads, [&](uint64_t i, Tally& t) {
             const float x = std::bit_cast<float>(static_cast<uint32_t>(i * step));
             float s, c;
             nm::SinCos(x, s, c);
             // Sine goes in the high 32 bits and cosine in the low, so one comparison covers both.
             const uint64_t ours = static_cast<uint64_t>(Bits(s)) << 32 | Bits(c);
             const uint64_t reference = static_cast<uint64_t>(Bits(std::sin(x))) << 32 | Bits(std::cos(x));
             t.Add(i, ours, reference, std::isnan(s) && std::isnan(std::sin(x)));
           }));
  }

  if (wanted("sincosv")) {
    // The arrays' two lanes against the scalar functions, 64 inputs at a time.
    const uint64_t count = (1ULL << 32) / step / 64;
    // Each index covers 64 consecutive inputs, so the count is divided by 64; the reference here
    // is fx's own scalar Sin and Cos, not the C library.
    Report("sincosv", Parallel(count, threads, [&](uint64_t i, Tally& t) {
             float x[64], s[64], c[64];
             for (int k = 0; k < 64; ++k) x[k] = std::bit_cast<float>(static_cast<uint32_t>((i * 64 + k) * step));
             nm::SinCosArray(x, s, c, 64);
             for (int k = 0; k < 64; ++k) {
               const uint64_t ours = static_cast<uint64_t>(Bits(s[k])) << 32 | Bits(c[k]);
               const uint64_t reference = static_cast<uint64_t>(Bits(nm::Sin(x[k]))) << 32 | Bits(nm::Cos(x[k]));
               t.Add(i * 64 + k, ours, reference, std::isnan(s[k]) && std::isnan(nm::Sin(x[k])));
             }
           }));
  }

  if (wanted("sinhv")) {
    // Same grouping, with SinhArray checked against fx's scalar Sinh.
    const uint64_t count = (1ULL << 32) / step / 64;
    Report("sinhv", Parallel(count, threads, [&](uint64_t i, Tally& t) {
             float x[64], y[64];
             for (int k = 0; k < 64; ++k) x[k] = std::bit_cast<float>(static_cast<uint32_t>((i * 64 + k) * step));
             nm::SinhArray(x, y, 64);
             for (int k = 0; k < 64; ++k) {
               const float r = nm::Sinh(x[k]);
               t.Add(i * 64 + k, Bits(y[k]), Bits(r), std::isnan(y[k]) && std::isnan(r));
             }
           }));
  }

  if (wanted("tanhv")) {
    // The filters' two channels at once against TanhF: each input in the left
    // lane beside its neighbour, which takes the other lane.
    const uint64_t count = (1ULL << 32) / step;
    Report("tanhv", Parallel(count, threads, [&](uint64_t i, Tally& t) {
             const float x = std::bit_cast<float>(static_cast<uint32_t>(i * step));
             const float beside = std::bit_cast<float>(static_cast<uint32_t>((i + 1) * step));
             float lanes[4];
             // x goes in lane 0, its neighbour in lane 1 and zeros in the rest. Only lane 0 is
             // checked, and each x also sits once in lane 1, beside the input before it.
             _mm_storeu_ps(lanes, fx::TanhPair(_mm_setr_ps(x, beside, 0.0f, 0.0f)));
             const float r = fx::TanhF(x);
             t.Add(i, Bits(lanes[0]), Bits(r), std::isnan(lanes[0]) && std::isnan(r));
           }));
  }

  const auto sampled = [&](const char* name, auto body) {
    if (!wanted(name)) return;
    Report(name, Parallel(samples, threads, [&](uint64_t i, Tally& t) {
             // Each index seeds its own generator from Mix(i + 1), forced odd, so a sample depends
             // only on its index and not on the thread count. Even indices draw from the usual
             // ranges and odd ones from any bits.
             Random r{Mix(i + 1) | 1};
             body(r, i % 2 == 0, i, t);
           }));
  };
  // Any bit pattern, infinities and NaNs included; the float takes the low 32 bits of Next.
  const auto anyFloat = [](Random& r) { return std::bit_cast<float>(static_cast<uint32_t>(r.Next())); };
  const auto anyDouble = [](Random& r) { return std::bit_cast<double>(r.Next()); };
  sampled("powf", [&](Random& r, bool usual, uint64_t i, Tally& t) {
    const float x = usual ? static_cast<float>(r.Uniform(0.0, 12.0)) : anyFloat(r);
    const float y = usual ? static_cast<float>(r.Uniform(-8.0, 8.0)) : anyFloat(r);
    const float a = nm::Pow(x, y), b = std::pow(x, y);
    t.Add(i, Bits(a), Bits(b), std::isnan(a) && std::isnan(b));
  });
  sampled("atan2f", [&](Random& r, bool usual, uint64_t i, Tally& t) {
    const float y = usual ? static_cast<float>(r.Uniform(-2.0, 2.0)) : anyFloat(r);
    const float x = usual ? static_cast<float>(r.Uniform(-2.0, 4.0)) : anyFloat(r);
    const float a = nm::Atan2(y, x), b = std::atan2(y, x);
    t.Add(i, Bits(a), Bits(b), std::isnan(a) && std::isnan(b));
  });
  sampled("sin", [&](Random& r, bool usual, uint64_t i, Tally& t) {
    const double x = usual ? r.Uniform(-1e4, 1e4) : anyDouble(r);
    const double a = nm::Sin(x), b = std::sin(x);
    t.Add(i, Bits(a), Bits(b), std::isnan(a) && std::isnan(b));
  });
  sampled("exp", [&](Random& r, bool usual, uint64_t i, Tally& t) {
    const double x = usual ? r.Uniform(-90.0, 90.0) : anyDouble(r);
    const double a = nm::Exp(x), b = std::exp(x);
    t.Add(i, Bits(a), Bits(b), std::isnan(a) && std::isnan(b));
  });
  sampled("expm1", [&](Random& r, bool usual, uint64_t i, Tally& t) {
    const double x = usual ? r.Uniform(-1.0, 90.0) : anyDouble(r);
    const double a = nm::Expm1(x), b = std::expm1(x);
    t.Add(i, Bits(a), Bits(b), std::isnan(a) && std::isnan(b));
  });
  sampled("pow", [&](Random& r, bool usual, uint64_t i, Tally& t) {
    const double x = usual ? r.Uniform(0.0, 4.0) : anyDouble(r);
    const double y = usual ? r.Uniform(0.0, 16.0) : anyDouble(r);
    const double a = nm::Pow(x, y), b = std::pow(x, y);
    t.Add(i, Bits(a), Bits(b), std::isnan(a) && std::isnan(b));
  });
  if (wanted("log2")) {
    // The draw pass's level: the truncated log2 of a positive 32-bit count.
    const uint64_t count = (1ULL << 31) / step;
    Report("log2", Parallel(count, threads, [&](uint64_t i, Tally& t) {
             // OR-ing in bit i % 31 keeps n nonzero and below 2^31. For i = 5 and step 1, n = 5 |
             // 32 = 37, and both sides give 5, since log2(37) ≈ 5.21.
             const uint32_t n = static_cast<uint32_t>(i * step) | 1u << (i % 31);
             // Converting the double to int truncates toward zero, which for n ≥ 1 is the floor.
             const int a = nm::FloorLog2(n), b = static_cast<int>(std::log2(static_cast<double>(n)));
             t.Add(i, static_cast<uint64_t>(a), static_cast<uint64_t>(b), false);
           }));
  }
  // The exit status is 0 whatever the counts; the comparison is carried by the printed hashes.
  return 0;
}
