// Compression for the tools (fxtool pack, the build) in a file of its own: a
// player only decompresses, and so links none of zstd's compressor.
#include <zstd.h>

#include "app/carried_project.h"

namespace fx {

std::vector<uint8_t> CompressProject(std::span<const uint8_t> project) {
  std::vector<uint8_t> out(ZSTD_compressBound(project.size()));
  const size_t size = ZSTD_compress(out.data(), out.size(), project.data(), project.size(), ZSTD_maxCLevel());
  out.resize(ZSTD_isError(size) ? 0 : size);
  return out;
}

}  // namespace fx
