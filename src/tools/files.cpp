#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/commands.h"

namespace fx::tools {
namespace {

template <typename Container>
bool ReadInto(const std::string& path, Container& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

}  // namespace

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  return ReadInto(path, bytes, error);
}

bool ReadText(const std::string& path, std::string& text, std::string& error) { return ReadInto(path, text, error); }

bool WriteFile(const std::string& path, const void* data, size_t size, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace fx::tools
