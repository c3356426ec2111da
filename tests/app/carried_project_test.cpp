#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "app/carried_project.h"
#include "app/engine.h"

namespace fx {
namespace {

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
    EXPECT_LT(stored->size(), show.size() / 50);
    std::vector<uint8_t> buffer(kProjectBufferSize, 0xAA);
    const int64_t size = DecompressProject(*stored, buffer.data(), kProjectBufferSize - 1);
    ASSERT_EQ(size, static_cast<int64_t>(show.size()));
    EXPECT_TRUE(std::equal(show.begin(), show.end(), buffer.begin()));
    EXPECT_EQ(buffer[show.size()], 0xAA);  // nothing written past the project
  }
}

TEST(CarriedProject, DamagedOrOversizedDataIsRefused) {
  const std::vector<uint8_t> project(5000, 7);
  const std::vector<uint8_t> stored = CompressProject(project);
  std::vector<uint8_t> buffer(8000);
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
  for (const Case& c : cases) EXPECT_EQ(DecompressProject(c.data, buffer.data(), c.capacity), -1) << c.what;
}

}  // namespace
}  // namespace fx
