/*
 * Packs a stored project and its stored shaders behind a file, and reads them back. ProjectTrailer
 * writes the project bytes, then the shader bytes, then a footer that holds, little-endian, the
 * shader size, the project size and a checksum of both, with kTrailerMagic at offset 24.
 * ReadProjectTrailer finds the footer at the file's end and checks it before taking the payload
 * that sits just before it. DecompressProject and DecompressStored each accept exactly one zstd
 * frame that states its content size. The first writes into a caller's buffer, the second into a
 * vector.
 */
#include "app/carried_project.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include <zstd.h>

namespace fx {
namespace {

// 64-bit FNV-1a (its offset basis and prime). Empty input returns the basis unchanged.
uint64_t Checksum(std::span<const uint8_t> bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

// Little-endian: out[0] takes the lowest byte. GetU64 reverses it.
void PutU64(uint8_t* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetU64(const uint8_t* in) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | in[i];
  return v;
}

// Reads exactly size bytes at offset; false on an error or a short file.
bool ReadAt(std::FILE* file, uint8_t* out, size_t size, uint64_t offset) {
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(out, 1, size, file) == size;
}

}  // namespace

// Returns the project's size, or −1 on any failure. For example, a frame stating 1,000 bytes with
// a capacity of 999 gives −1 without decompressing.
int64_t DecompressProject(std::span<const uint8_t> stored, uint8_t* dest, size_t capacity) {
  // The frame must be the whole of the data: trailing bytes mean a damaged player.
  if (ZSTD_findFrameCompressedSize(stored.data(), stored.size()) != stored.size()) return -1;
  // The frame states its content size; decompressing into exactly that much keeps
  // the bytes after the project untouched (zstd may write scratch past the end).
  const unsigned long long content = ZSTD_getFrameContentSize(stored.data(), stored.size());
  // A frame without a stated size cannot be checked against capacity in advance, so it is refused.
  if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN || content > capacity) return -1;
  const size_t size = ZSTD_decompress(dest, static_cast<size_t>(content), stored.data(), stored.size());
  // A frame that decodes to fewer bytes than it states is also refused.
  return ZSTD_isError(size) || size != content ? -1 : static_cast<int64_t>(size);
}

// On any failure `out` is left empty. Content above 2^31 bytes is refused before any allocation.
bool DecompressStored(std::span<const uint8_t> stored, std::vector<uint8_t>& out) {
  out.clear();
  if (ZSTD_findFrameCompressedSize(stored.data(), stored.size()) != stored.size()) return false;
  const unsigned long long content = ZSTD_getFrameContentSize(stored.data(), stored.size());
  if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN || content > (1ull << 31)) return false;
  out.resize(static_cast<size_t>(content));
  const size_t size = ZSTD_decompress(out.data(), out.size(), stored.data(), stored.size());
  if (ZSTD_isError(size) || size != content) {
    out.clear();
    return false;
  }
  return true;
}

// The order is project, then shaders. The reader splits the payload in the same order, and the
// checksum covers both but not the footer.
std::vector<uint8_t> ProjectTrailer(std::span<const uint8_t> stored, std::span<const uint8_t> storedShaders) {
  std::vector<uint8_t> out(stored.begin(), stored.end());
  out.insert(out.end(), storedShaders.begin(), storedShaders.end());
  const size_t payload = out.size();
  out.resize(payload + kTrailerFooterBytes);
  uint8_t* footer = out.data() + payload;
  PutU64(footer, storedShaders.size());
  PutU64(footer + 8, stored.size());
  PutU64(footer + 16, Checksum(std::span<const uint8_t>(out.data(), payload)));
  std::memcpy(footer + 24, kTrailerMagic, sizeof kTrailerMagic);
  return out;
}

// A file that cannot be opened passes on as null, which the other overload reports as None.
TrailerStatus ReadProjectTrailer(const char* path, std::vector<uint8_t>& stored, std::vector<uint8_t>& storedShaders,
                                 std::string& error) {
  std::FILE* file = std::fopen(path, "rb");
  const TrailerStatus status = ReadProjectTrailer(file, stored, storedShaders, error);
  if (file != nullptr) std::fclose(file);
  return status;
}

TrailerStatus ReadProjectTrailer(std::FILE* file, std::vector<uint8_t>& stored, std::vector<uint8_t>& storedShaders,
                                 std::string& error) {
  // Cleared first, so the caller sees empty vectors on None and on Damaged.
  stored.clear();
  storedShaders.clear();
  // A player is far smaller than the offsets fseek takes everywhere (2 GB).
  const long fileSize = file != nullptr && std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
  uint8_t footer[kTrailerFooterBytes];
  // None means no trailer at all: the file is shorter than a footer, its size cannot be told, or
  // the magic is absent. Once the magic matches, any further problem is Damaged.
  if (fileSize < static_cast<long>(kTrailerFooterBytes) || fileSize == LONG_MAX ||
      !ReadAt(file, footer, sizeof footer, static_cast<uint64_t>(fileSize) - kTrailerFooterBytes) ||
      std::memcmp(footer + 24, kTrailerMagic, sizeof kTrailerMagic) != 0)
    return TrailerStatus::None;
  const uint64_t shadersSize = GetU64(footer), size = GetU64(footer + 8), checksum = GetU64(footer + 16);
  const uint64_t room = static_cast<uint64_t>(fileSize) - kTrailerFooterBytes;
  TrailerStatus status = TrailerStatus::Damaged;
  // Tested as room − size, which cannot wrap because size ≤ room was already checked. With room
  // 100, size 60 and shaders 50, 50 > 40 is Damaged, and a project of size 0 is Damaged too.
  if (size == 0 || size > room || shadersSize > room - size) {
    error = "its trailer gives a project of " + std::to_string(size) + " bytes and shaders of " +
            std::to_string(shadersSize) + ", and the file holds " + std::to_string(room) + " before it";
  } else {
    std::vector<uint8_t> payload(size + shadersSize);
    // The payload ends right at the footer, and any bytes before it are left unread.
    if (!ReadAt(file, payload.data(), payload.size(), room - payload.size())) {
      error = "its project cannot be read";
    } else if (Checksum(payload) != checksum) {
      error = "its project does not match the checksum of its trailer";
    } else {
      stored.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(size));
      storedShaders.assign(payload.begin() + static_cast<std::ptrdiff_t>(size), payload.end());
      status = TrailerStatus::Found;
    }
  }
  return status;
}

}  // namespace fx
