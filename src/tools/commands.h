// The fxtool commands. Each describes its command line in a CommandDesc whose
// run function receives the parsed arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/limits.h"
#include "tools/options.h"

namespace fx::tools {

extern const CommandDesc kAsmCommand;
extern const CommandDesc kDisCommand;
extern const CommandDesc kCheckCommand;
extern const CommandDesc kPackCommand;
extern const CommandDesc kLiveCommand;
extern const CommandDesc kPlayCommand;
extern const CommandDesc kRenderCommand;
extern const CommandDesc kSchemaCommand;

// Limits of what a tool reads whole: a project (binary, or an HLSL file that
// goes into one) fits the player's project buffer; a project's text is allowed
// ten times that (names, comments and byte strings spell a byte in several).
inline constexpr uint64_t kMaxProjectFileBytes = static_cast<uint64_t>(kProjectBufferSize);
inline constexpr uint64_t kMaxTextFileBytes = 10 * kMaxProjectFileBytes;

// Whole-file reads of regular files only (a device, pipe or folder is refused
// before anything is read), of at most limit bytes; false with a message.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
              uint64_t limit = kMaxProjectFileBytes);
bool ReadText(const std::string& path, std::string& text, std::string& error, uint64_t limit = kMaxTextFileBytes);

// An output written whole or not at all: its bytes go to a temporary file
// beside it (named for this process), which replaces the path only when Commit
// succeeds. Whatever stops it before that (an error, a return) removes the
// temporary and leaves what was at the path as it was.
class OutputFile {
 public:
  // mode: permissions of a new file before the umask; a replaced file keeps its own.
  // sync: the data reaches the disk before the rename.
  explicit OutputFile(std::string path, unsigned mode = 0666, bool sync = true);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Open(std::string& error);
  // On failure the temporary is gone already.
  bool Write(const void* data, size_t size, std::string& error);
  bool Commit(std::string& error);
  void Discard();
  // The temporary's name, for a program that writes it (ffmpeg), and its descriptor.
  const std::string& Temporary() const { return temporary_; }
  int Descriptor() const { return fd_; }

 private:
  std::string path_, temporary_;
  unsigned mode_;
  bool sync_;
  int fd_ = -1;
};
bool WriteFile(const std::string& path, const void* data, size_t size, std::string& error, unsigned mode = 0666);

// A folder as an absolute path with every link and ".." resolved.
std::string ResolveFolder(const std::string& folder);
// folder (resolved by ResolveFolder) / path with every link and ".." resolved,
// into resolved; whether it lies in folder or below (a project's own files).
// Unresolved: the path cannot be followed (a loop of links, a name too long),
// and resolved holds the reason.
enum class InsideResult { Inside, Outside, Unresolved };
InsideResult ResolveInside(const std::string& folder, const std::string& path, std::string& resolved);

}  // namespace fx::tools
