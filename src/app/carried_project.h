// The project a player carries is stored as one zstd frame and decompressed
// into the project buffer at start-up: the show's stream is mostly zero fields
// and repeated commands, so it shrinks a hundredfold. The build puts it inside
// the executable (fx); fxtool pack appends it to a player built without one, as
// a trailer the player finds at the end of its own file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace fx {

// One zstd frame of the project at the strongest level (a player is packed once
// and started many times).
std::vector<uint8_t> CompressProject(std::span<const uint8_t> project);

// Decompresses one whole frame into dest, writing nothing past the project; the
// size of the project, or -1 when the data is not a single complete frame that
// states its content size, or that content is larger than capacity.
int64_t DecompressProject(std::span<const uint8_t> stored, uint8_t* dest, size_t capacity);

// One whole zstd frame of any size into out (the stored shaders); false when
// the data is not a single complete frame that states its content size.
bool DecompressStored(std::span<const uint8_t> stored, std::vector<uint8_t>& out);

// The trailer: the stored project frame, the stored shaders (one zstd frame of
// a shader store, platform/gfx/shader_store.h), then a footer that ends the
// file: the shaders' size, the project frame's size and the checksum of both
// (64-bit FNV-1a), each 8 bytes little-endian, then the 8 bytes of kTrailerMagic.
inline constexpr char kTrailerMagic[8] = {'f', 'x', 'p', 'r', 'o', 'j', '0', '2'};
inline constexpr size_t kTrailerFooterBytes = 32;
std::vector<uint8_t> ProjectTrailer(std::span<const uint8_t> stored, std::span<const uint8_t> storedShaders);

enum class TrailerStatus {
  None,     // the file does not end in a footer
  Found,    // stored holds the project's frame, storedShaders the shaders'
  Damaged,  // a footer whose frames are not there as it says; error says how
};
// Reads the trailer at the end of the file at path, or of an open file (a
// player reads its own): only the footer and the frames are read.
TrailerStatus ReadProjectTrailer(const char* path, std::vector<uint8_t>& stored, std::vector<uint8_t>& storedShaders,
                                 std::string& error);
TrailerStatus ReadProjectTrailer(std::FILE* file, std::vector<uint8_t>& stored, std::vector<uint8_t>& storedShaders,
                                 std::string& error);

}  // namespace fx
