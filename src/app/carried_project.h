// The project a player carries is stored in its executable as one zstd frame and
// decompressed into the project buffer at start-up: the show's stream is mostly
// zero fields and repeated commands, so it shrinks a hundredfold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fx {

// One zstd frame of the project at the strongest level (a player is packed once
// and started many times).
std::vector<uint8_t> CompressProject(std::span<const uint8_t> project);

// Decompresses one whole frame into dest, writing nothing past the project; the
// size of the project, or -1 when the data is not a single complete frame that
// states its content size, or that content is larger than capacity.
int64_t DecompressProject(std::span<const uint8_t> stored, uint8_t* dest, size_t capacity);

}  // namespace fx
