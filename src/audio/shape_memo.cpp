#include "audio/shape_memo.h"

namespace fx {

void ShapeMemo::Reset(const void* owner, const ShapeKey& key) {
  owner_ = owner;
  key_ = key;
  if (++generation_ == 0x10000) {  // tags wrap: empty the table for real
    std::memset(entries_.get(), 0, sizeof(uint32_t) * kInputs);
    generation_ = 1;
  }
}

ShapeMemos::ShapeMemos() {
  // Pages of a table are only touched once its device runs.
  for (ShapeMemo& t : tables_) t.entries_ = AllocateZeroed<uint32_t>(ShapeMemo::kInputs);
}

ShapeMemo& ShapeMemos::For(const void* owner, const ShapeKey& key) {
  for (ShapeMemo& t : tables_) {
    if (t.owner_ != owner) continue;
    if (!(t.key_ == key)) t.Reset(owner, key);
    return t;
  }
  ShapeMemo& t = tables_[next_];
  next_ = (next_ + 1) % kTables;
  t.Reset(owner, key);
  return t;
}

}  // namespace fx
