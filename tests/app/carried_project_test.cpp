/*
 * Tests of a carried project's storage: compressing a project, decompressing it into a caller's
 * buffer, and refusing damaged or oversized data with -1. They also cover a trailer appended after
 * arbitrary bytes of a file, where a file without a trailer (None) is told apart from one whose
 * trailer is damaged (Damaged). Each test builds good bytes, spoils copies of them one way each,
 * and checks every case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <iterator>
#include <vector>

#include "app/carried_project.h"
#include "app/engine.h"

namespace fx {
namespace {

// A file that cannot be opened gives no bytes, which the size assertion below then catches.
std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bundled show as the build stores it in fx (compressed by the zstd program)
// and as CompressProject stores it (fxtool pack) both give back the show's bytes.
TEST(CarriedProject, TheShowRoundTripsThroughItsCompression) {
  const std::vector<uint8_t> show = ReadAll(FX_SHOW_FXP);
  ASSERT_GT(show.size(), 100000u);
  const std::vector<uint8_t> built = ReadAll(FX_SHOW_STORED);
  const std::vector<uint8_t> packed = CompressProject(show);
  for (const std::vector<uint8_t>* stored : {&built, &packed}) {
    // Either stored form must be at least fifty times smaller than the show.
    EXPECT_LT(stored->size(), show.size() / 50);
    // The 0xAA fill makes any write past the project's end visible at buffer[show.size()], so the
    // buffer must be larger than the show.
    std::vector<uint8_t> buffer(kProjectBufferSize, 0xAA);
    const int64_t size = DecompressProject(*stored, buffer.data(), kProjectBufferSize);
    ASSERT_EQ(size, static_cast<int64_t>(show.size()));
    EXPECT_TRUE(std::equal(show.begin(), show.end(), buffer.begin()));
    EXPECT_EQ(buffer[show.size()], 0xAA);  // nothing written past the project
  }
}

TEST(CarriedProject, DamagedOrOversizedDataIsRefused) {
  const std::vector<uint8_t> project(5000, 7);
  const std::vector<uint8_t> stored = CompressProject(project);
  std::vector<uint8_t> buffer(8000);
  // The unspoiled data fits the 8000-byte buffer, so each case below fails only through the one
  // thing it changes.
  ASSERT_EQ(DecompressProject(stored, buffer.data(), buffer.size()), 5000);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    size_t capacity;
  };
  std::vector<uint8_t> trailing = stored, truncated = stored, bent = stored;
  trailing.push_back(0);
  truncated.pop_back();
  bent[0] ^= 0xFF;  // the frame's magic number
  const Case cases[] = {
      {"a byte after the frame", trailing, buffer.size()},
      {"the frame cut short", truncated, buffer.size()},
      {"not a zstd frame", bent, buffer.size()},
      {"content larger than the buffer", stored, 4999},
      {"nothing at all", {}, buffer.size()},
  };
  // Every spoiled case, including empty input, must give -1 rather than a partial size.
  for (const Case& c : cases) EXPECT_EQ(DecompressProject(c.data, buffer.data(), c.capacity), -1) << c.what;
}

// A trailer after any bytes (a player stub) gives back the frames it stores;
// a file without one is told apart from one whose trailer is damaged.
TEST(CarriedProject, ATrailerIsFoundAtTheEndOfAFileAndADamagedOneIsRefused) {
  const std::vector<uint8_t> stored = CompressProject(std::vector<uint8_t>(5000, 7));
  const std::vector<uint8_t> shaders = CompressProject(std::vector<uint8_t>(700, 3));
  const std::vector<uint8_t> stub(3000, 0x5A);
  std::vector<uint8_t> good = stub;
  const std::vector<uint8_t> trailer = ProjectTrailer(stored, shaders);
  good.insert(good.end(), trailer.begin(), trailer.end());
  // The footer is the last kTrailerFooterBytes bytes of the file, so offsets below are counted
  // from its first byte.
  const size_t footer = good.size() - kTrailerFooterBytes;
  std::vector<uint8_t> flipped = good, oversized = good, empty = good, trailing = good;
  flipped[footer - 1] ^= 1;
  oversized[footer + 3] = 0x10;  // the shaders' size: far more than the file
  // The project's size.
  std::fill(empty.begin() + static_cast<ptrdiff_t>(footer) + 8, empty.begin() + static_cast<ptrdiff_t>(footer) + 16, 0);
  // With a byte after it, the footer no longer ends the file, so the file reads as having no
  // trailer (None), not a damaged one.
  trailing.push_back(0);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    TrailerStatus status;
  } cases[] = {
      {"a good trailer", good, TrailerStatus::Found},
      {"the stub alone", stub, TrailerStatus::None},
      {"a byte after the footer", trailing, TrailerStatus::None},
      {"a shorter file than a footer", {1, 2, 3}, TrailerStatus::None},
      {"a flipped byte of the frame", flipped, TrailerStatus::Damaged},
      {"a size larger than the file", oversized, TrailerStatus::Damaged},
      {"a size of nothing", empty, TrailerStatus::Damaged},
  };
  const std::string path = ::testing::TempDir() + "carried_project_trailer";
  for (const auto& c : cases) {
    // Every case overwrites the same temporary file before it is read.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
    std::vector<uint8_t> read, readShaders;
    std::string error;
    EXPECT_EQ(ReadProjectTrailer(path.c_str(), read, readShaders, error), c.status) << c.what;
    // Both outputs stay empty unless the trailer is Found, even when it is Damaged, and an error
    // is given exactly for Damaged.
    EXPECT_EQ(read, c.status == TrailerStatus::Found ? stored : std::vector<uint8_t>{}) << c.what;
    EXPECT_EQ(readShaders, c.status == TrailerStatus::Found ? shaders : std::vector<uint8_t>{}) << c.what;
    EXPECT_EQ(error.empty(), c.status != TrailerStatus::Damaged) << c.what << ": " << error;
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace fx
