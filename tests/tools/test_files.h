// Whole files read and written by the tools' tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fx::testfiles {

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes bytes to path, making its folders first.
inline void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace fx::testfiles
