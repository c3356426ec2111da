// Compiled shaders kept by the text they were compiled from, for a player that
// loads new versions of a project into the same device: a shader whose assembled
// text did not change is not compiled again. The player without it compiles as
// the project says (every shader on the first frame).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gfx/device.h"

namespace fx {

struct CompiledShader {
  std::string text;  // the assembled text
  bool vertexOk = false, pixelOk = false;  // what the compiler said of each stage
  platform::gfx::ShaderId vertexShader, pixelShader;  // 0 when compiling or creating failed
  std::string vertexMessages, pixelMessages;
};

class ShaderCache {
 public:
  // The compiled stages of this text, translated with `translate` and compiled
  // now when the text is new (without a translator a new text fails).
  const CompiledShader& Get(platform::gfx::GraphicsDevice& device, std::string_view text,
                            platform::gfx::HlslTranslator translate);
  // The same with both stages translated already (elsewhere, as in a child
  // process): only what the device makes of them is done here; translationMs,
  // the time the translation took there, is counted in CompileMs.
  const CompiledShader& Get(platform::gfx::GraphicsDevice& device, std::string_view text,
                            const platform::gfx::ShaderCode& vertex, const platform::gfx::ShaderCode& pixel,
                            double translationMs = 0.0);
  // The compiled stages of this text when it was compiled already, else null.
  const CompiledShader* Find(std::string_view text) const;
  // Texts compiled so far (one per miss; both stages count once).
  int64_t Compilations() const { return compilations_; }
  // Wall time spent compiling and creating them, in ms.
  double CompileMs() const { return compileMs_; }

 private:
  const CompiledShader* Find(size_t hash, std::string_view text) const;
  const CompiledShader& Make(platform::gfx::GraphicsDevice& device, size_t hash, std::string_view text,
                             const platform::gfx::ShaderCode* vertex, const platform::gfx::ShaderCode* pixel,
                             platform::gfx::HlslTranslator translate);

  std::unordered_multimap<size_t, CompiledShader> entries_;
  int64_t compilations_ = 0;
  double compileMs_ = 0.0;
};

}  // namespace fx
