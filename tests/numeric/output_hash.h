// What the numeric checker (bench/numeric_check) and the numeric tests share:
// the order-free hash of a function's outputs and the random inputs, so that
// hashes made by one can be compared with the other's on any platform.
#pragma once

#include <cstdint>

namespace fx::numeric_check {

inline uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}
// Order-free: the sum of a mix of each input's index and output.
inline uint64_t HashStep(uint64_t index, uint64_t output) { return Mix(index * 0x9E3779B97F4A7C15ULL ^ output); }

struct Random {
  uint64_t s;
  uint64_t Next() {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return s;
  }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1p-53; }
};

}  // namespace fx::numeric_check
