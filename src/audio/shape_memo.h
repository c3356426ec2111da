// A shaping device whose parameters are constant over a block turns each 16-bit
// input into an output that depends on nothing else. The memos keep those
// outputs per device from block to block, filled as inputs arrive, and start
// afresh when the device's parameters change: a steady device soon looks up
// every sample instead of working it out.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "program/zeroed_buffer.h"

namespace fx {

// What a table's outputs depend on besides the input: the kind of device and
// its parameters for the block, compared bit for bit.
struct ShapeKey {
  uint32_t kind = 0;
  std::array<float, 6> values{};

  bool operator==(const ShapeKey& o) const { return std::memcmp(this, &o, sizeof(ShapeKey)) == 0; }
};

class ShapeMemo {
 public:
  static constexpr int32_t kInputs = 65536;

  // The output for input x, worked out by f(x) when this table does not hold it.
  template <typename F>
  int16_t operator()(int16_t x, F&& f) {
    uint32_t& entry = entries_[static_cast<uint16_t>(x)];
    if ((entry >> 16) == generation_) return static_cast<int16_t>(entry & 0xFFFF);
    const int16_t y = f(x);
    entry = static_cast<uint32_t>(generation_) << 16 | static_cast<uint16_t>(y);
    return y;
  }

 private:
  friend class ShapeMemos;
  void Reset(const void* owner, const ShapeKey& key);

  const void* owner_ = nullptr;
  ShapeKey key_;
  uint32_t generation_ = 0;  // entries tagged with it are valid; 0 tags nothing
  ZeroedBuffer<uint32_t> entries_;  // generation << 16 | output, by input
};

class ShapeMemos {
 public:
  ShapeMemos();

  // The table of the device at `owner` for `key`, emptied when the key changed.
  // More devices than tables share them round-robin, which stays correct.
  ShapeMemo& For(const void* owner, const ShapeKey& key);

 private:
  static constexpr int32_t kTables = 64;
  std::array<ShapeMemo, kTables> tables_;
  int32_t next_ = 0;
};

}  // namespace fx
