#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/commands.h"

namespace fx::tools {
namespace {

namespace fs = std::filesystem;

template <typename Container>
bool ReadInto(const std::string& path, Container& out, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    error = "cannot read " + path + ": it is a folder, not a file";
    return false;
  }
  out.clear();
  char chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) out.insert(out.end(), chunk, chunk + got);
  const bool failed = std::ferror(file) != 0;
  const int why = errno;
  std::fclose(file);
  if (failed) {
    error = "cannot read " + path + ": " + std::strerror(why);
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
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(data, 1, size, file) == size;
  const int why = errno;
  if (std::fclose(file) != 0 || !written) {
    error = "cannot write " + path + ": " + std::strerror(written ? errno : why);
    return false;
  }
  return true;
}

// The path with every link and ".." resolved: realpath for one that exists
// (one call), else as far as it exists.
static fs::path Resolved(const fs::path& path, std::error_code& ec) {
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    fs::path out(real);
    std::free(real);
    return out;
  }
  return fs::weakly_canonical(path, ec);
}

std::string ResolveFolder(const std::string& folder) {
  std::error_code ec;
  return Resolved(fs::absolute(folder.empty() ? "." : folder, ec), ec).string();
}

bool ResolveInside(const std::string& folder, const std::string& path, std::string& resolved) {
  std::error_code ec;
  const fs::path base = folder;
  const fs::path full = Resolved(fs::absolute(base / path, ec), ec);
  resolved = full.string();
  // Links are followed: what counts is where the bytes are.
  const fs::path relative = full.lexically_relative(base);
  return !ec && !relative.empty() && *relative.begin() != "..";
}

}  // namespace fx::tools
