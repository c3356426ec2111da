#include "app/carried_project.h"

#include <zstd.h>

namespace fx {

std::vector<uint8_t> CompressProject(std::span<const uint8_t> project) {
  std::vector<uint8_t> out(ZSTD_compressBound(project.size()));
  const size_t size = ZSTD_compress(out.data(), out.size(), project.data(), project.size(), ZSTD_maxCLevel());
  out.resize(ZSTD_isError(size) ? 0 : size);
  return out;
}

int64_t DecompressProject(std::span<const uint8_t> stored, uint8_t* dest, size_t capacity) {
  // The frame must be the whole of the data: trailing bytes mean a damaged player.
  if (ZSTD_findFrameCompressedSize(stored.data(), stored.size()) != stored.size()) return -1;
  // The frame states its content size; decompressing into exactly that much keeps
  // the bytes after the project untouched (zstd may write scratch past the end).
  const unsigned long long content = ZSTD_getFrameContentSize(stored.data(), stored.size());
  if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN || content > capacity) return -1;
  const size_t size = ZSTD_decompress(dest, static_cast<size_t>(content), stored.data(), stored.size());
  return ZSTD_isError(size) || size != content ? -1 : static_cast<int64_t>(size);
}

}  // namespace fx
