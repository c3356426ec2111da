// fxtool live: one build of the project text, loaded as every tool loads a
// project (assembled, checked) and every shader compiled through the shader
// cache, so that the programs are ready when the project is swapped in; each
// problem in the tools' one form (FILE:LINE:COLUMN for the text and the HLSL).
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
  std::vector<std::string> errors;   // one line per problem
  std::vector<std::string> files;    // every file it was made from: the text and its HLSL
  bool Ok() const { return errors.empty(); }
};

class TranslationServer;

// The shaders the cache lacks are translated in child processes, forked by the
// translation server when one is given.
LiveBuild BuildProject(const std::string& fxsPath, platform::gfx::GraphicsDevice& device, ShaderCache& shaders,
                       TranslationServer* server = nullptr);

}  // namespace fx::tools
