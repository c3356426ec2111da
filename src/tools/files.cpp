#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/commands.h"

namespace fx::tools {
namespace {

namespace fs = std::filesystem;

std::string Reason(int error) { return std::strerror(error); }

// The size in the message as people read it: 25,000,000.
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

template <typename Container>
bool ReadInto(const std::string& path, Container& out, std::string& error, uint64_t limit) {
  // Not blocking on open: a FIFO without a writer would hold the tool for good.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "cannot open " + path + ": " + Reason(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int why = errno;
    close(fd);
    if (S_ISDIR(info.st_mode))
      error = "cannot read " + path + ": it is a folder, not a file";
    else if (info.st_mode != 0)
      error = "cannot read " + path + ": it is not a regular file (a device, pipe or socket)";
    else
      error = "cannot read " + path + ": " + Reason(why);
    return false;
  }
  if (static_cast<uint64_t>(info.st_size) > limit) {
    close(fd);
    error = "cannot read " + path + ": it holds " + Grouped(static_cast<uint64_t>(info.st_size)) +
            " bytes, more than the " + Grouped(limit) + " it may";
    return false;
  }
  out.clear();
  out.reserve(static_cast<size_t>(info.st_size));
  // Read to the end, but never past the limit: a file that grows while it is
  // read is refused as one that was too large.
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int why = errno;
      close(fd);
      error = "cannot read " + path + ": " + Reason(why);
      return false;
    }
    if (got == 0) break;
    if (out.size() + static_cast<size_t>(got) > limit) {
      close(fd);
      error = "cannot read " + path + ": it holds more than the " + Grouped(limit) + " bytes it may";
      return false;
    }
    out.insert(out.end(), chunk, chunk + got);
  }
  close(fd);
  return true;
}

bool WriteAll(int fd, const void* data, size_t size, int& why) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = write(fd, at, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      why = put < 0 ? errno : ENOSPC;
      return false;
    }
    at += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, uint64_t limit) {
  return ReadInto(path, bytes, error, limit);
}

bool ReadText(const std::string& path, std::string& text, std::string& error, uint64_t limit) {
  return ReadInto(path, text, error, limit);
}

OutputFile::OutputFile(std::string path, unsigned mode, bool sync) : path_(std::move(path)), mode_(mode), sync_(sync) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(std::string& error) {
  Discard();
  struct stat target {};
  if (stat(path_.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
    error = "cannot write " + path_ + ": it is a folder";
    return false;
  }
  // Beside the target, so the rename stays on one file system; named by this
  // process and a count, so tools running side by side never share one. A name
  // too long to take the suffix is shortened in the temporary's name only.
  static std::atomic<unsigned> count{0};
  const fs::path target_path(path_);
  std::string name = target_path.filename().string();
  if (name.size() > 200) name.resize(200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary =
        (target_path.parent_path() / ("." + name + "." + std::to_string(getpid()) + "." + std::to_string(count++) +
                                      ".part"))
            .string();
    fd_ = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_);
    if (fd_ >= 0) {
      temporary_ = temporary;
      // A file that is replaced keeps its permissions (an executable is
      // runnable by whoever may read it).
      if (target.st_mode != 0 && S_ISREG(target.st_mode)) {
        mode_t keep = target.st_mode & 07777;
        if (mode_ & 0111) keep |= (keep & 0444) >> 2;
        fchmod(fd_, keep);
      }
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = "cannot create " + path_ + ": " + Reason(errno);
  return false;
}

bool OutputFile::Write(const void* data, size_t size, std::string& error) {
  int why = 0;
  if (fd_ >= 0 && WriteAll(fd_, data, size, why)) return true;
  error = "cannot write " + path_ + ": " + Reason(fd_ >= 0 ? why : EBADF);
  Discard();
  return false;
}

bool OutputFile::Commit(std::string& error) {
  if (temporary_.empty()) {
    error = "cannot write " + path_ + ": it was not opened";
    return false;
  }
  // Errors a full disk holds back until the data reaches it show here, before
  // the old file is replaced.
  int why = 0;
  if (fd_ >= 0 && ((sync_ && fsync(fd_) != 0) || close(fd_) != 0)) why = errno;
  fd_ = -1;
  if (why == 0 && std::rename(temporary_.c_str(), path_.c_str()) != 0) why = errno;
  if (why != 0) {
    error = "cannot write " + path_ + ": " + Reason(why);
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

bool WriteFile(const std::string& path, const void* data, size_t size, std::string& error, unsigned mode) {
  OutputFile file(path, mode);
  return file.Open(error) && file.Write(data, size, error) && file.Commit(error);
}

// The path with every link and ".." resolved: realpath for one that exists
// (one call), else as far as it exists.
static fs::path Resolved(const fs::path& path, std::error_code& ec) {
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    fs::path out(real);
    std::free(real);
    return out;
  }
  // A path that does not exist yet resolves as far as it goes; one that cannot
  // be followed (a loop of links, a name too long) has its reason.
  if (errno != ENOENT) {
    ec = std::error_code(errno, std::generic_category());
    return {};
  }
  return fs::weakly_canonical(path, ec);
}

std::string ResolveFolder(const std::string& folder) {
  std::error_code ec;
  return Resolved(fs::absolute(folder.empty() ? "." : folder, ec), ec).string();
}

InsideResult ResolveInside(const std::string& folder, const std::string& path, std::string& resolved) {
  std::error_code ec;
  const fs::path base = folder;
  const fs::path full = Resolved(fs::absolute(base / path, ec), ec);
  if (ec) {
    resolved = ec.message();
    return InsideResult::Unresolved;
  }
  resolved = full.string();
  // Links are followed: what counts is where the bytes are.
  const fs::path relative = full.lexically_relative(base);
  return !relative.empty() && *relative.begin() != ".." ? InsideResult::Inside : InsideResult::Outside;
}

}  // namespace fx::tools
