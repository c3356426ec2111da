// fxtool live: one build of the project text: assembled, checked, and every
// shader compiled (through the shader cache, so that the programs are ready when
// the project is swapped in), with each problem at FILE:LINE:COLUMN.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fx {
class ShaderCache;
namespace platform::gfx {
class GraphicsDevice;
}
}  // namespace fx

namespace fx::tools {

struct LiveBuild {
  std::vector<uint8_t> project;      // the stream, when it assembled and checked
  std::vector<std::string> errors;   // "FILE:LINE:COLUMN: message", one per problem
  std::vector<std::string> files;    // every file it was made from: the text and its HLSL
  bool Ok() const { return errors.empty(); }
};

LiveBuild BuildProject(const std::string& fxsPath, platform::gfx::GraphicsDevice& device, ShaderCache& shaders);

// Where a compiler message points in the file of a shader: "FILE:LINE:COLUMN: message"
// for each "source:LINE: message" line of the assembled text's messages. The
// column is where the token the message quotes first appears on that line, else 1.
struct ShaderFilePiece {
  std::string file;        // the HLSL file (or the text's path for a quoted source)
  const std::string* text; // its contents, to find columns; may be null
  size_t firstLine = 1;    // line of the assembled text where it starts
  size_t fileLine = 1;     // line of the file that starts there
};
std::vector<std::string> MapCompilerMessages(const std::string& messages, const std::vector<ShaderFilePiece>& pieces);

}  // namespace fx::tools
