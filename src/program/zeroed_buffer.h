// Large zero-filled buffers come from calloc, so that pages are only touched
// when written.
#pragma once

#include <cstddef>
#include <memory>

namespace fx {

struct FreeDeleter {
  void operator()(void* p) const;
};
template <typename T>
using ZeroedBuffer = std::unique_ptr<T[], FreeDeleter>;
void* AllocateZeroedBytes(size_t bytes);  // ends the process when memory is exhausted
// For plain types whose all-zero bytes are their initial state.
template <typename T>
ZeroedBuffer<T> AllocateZeroed(size_t count) {
  return ZeroedBuffer<T>(static_cast<T*>(AllocateZeroedBytes(count * sizeof(T))));
}

}  // namespace fx
