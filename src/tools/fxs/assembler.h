// The assembler: .fxs text to a binary project stream.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fx::fxs {

struct Diagnostic {
  int line = 0;    // 1-based
  int column = 0;  // 1-based
  std::string message;
};

// Reads a file that the text names (an HLSL source after '@'), as written in
// the text; false with the reason when it cannot.
using FileReader = std::function<bool(const std::string& path, std::string& bytes, std::string& error)>;

// Where the text put an HLSL source: a file after '@', or the quoted text itself.
struct SourceOrigin {
  size_t commandOffset = 0;  // of the command in the stream
  std::string path;          // as written after '@'; empty for a quoted source
  int line = 0, column = 0;  // of the value in the text
};

struct Assembly {
  std::vector<uint8_t> bytes;  // the stream, end marker included
  std::vector<Diagnostic> errors;
  std::vector<SourceOrigin> sources;  // in stream order
  // Structure that assembles but means nothing, and musical times rounded by
  // more than a frame.
  std::vector<Diagnostic> warnings;
  bool Ok() const { return errors.empty(); }
};

// Assembles a whole text. The result is also checked as the player checks a
// project at load, so a text that assembles is a project that plays.
Assembly Assemble(std::string_view text, const FileReader& readFile);

}  // namespace fx::fxs
