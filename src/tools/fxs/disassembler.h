// The disassembler: a binary project stream to .fxs text that assembles back
// into the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fx::fxs {

struct DisassemblyOptions {
  // Folder, relative to the text, that receives each HLSL source as its own
  // file; empty writes the sources inline as quoted strings.
  std::string sourceFolder;
};

struct SourceFile {
  std::string path;  // relative to the text, as the text names it
  std::string bytes;
};

struct Disassembly {
  std::string text;
  std::vector<SourceFile> files;
  std::string error;  // set when the stream cannot be split into commands
  bool Ok() const { return error.empty(); }
};

Disassembly Disassemble(std::span<const uint8_t> stream, const DisassemblyOptions& options = {});

}  // namespace fx::fxs
