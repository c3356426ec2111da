/*
 * Keeps compiled shaders in a multimap keyed by the std::hash of their text. On a hash hit the
 * full text is compared, so colliding texts get separate entries. Get looks up first and calls
 * Make only on a miss. Make either translates each stage or takes the stages given, creates the
 * device shaders, and stores the result with the compiler messages. Entries are never removed, and
 * unordered_multimap keeps element addresses across rehashing, so returned references stay valid.
 */
#include "gpu/shader_cache.h"

#include <chrono>
#include <functional>

namespace fx {

using namespace platform::gfx;

const CompiledShader* ShaderCache::Find(size_t hash, std::string_view text) const {
  auto [first, last] = entries_.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (it->second.text == text) return &it->second;
  return nullptr;
}

const CompiledShader* ShaderCache::Find(std::string_view text) const {
  return Find(std::hash<std::string_view>{}(text), text);
}

const CompiledShader& ShaderCache::Get(GraphicsDevice& device, std::string_view text, HlslTranslator translate) {
  const size_t hash = std::hash<std::string_view>{}(text);
  if (const CompiledShader* found = Find(hash, text)) return *found;
  return Make(device, hash, text, nullptr, nullptr, translate);
}

const CompiledShader& ShaderCache::Get(GraphicsDevice& device, std::string_view text, const ShaderCode& vertex,
                                       const ShaderCode& pixel, double translationMs) {
  const size_t hash = std::hash<std::string_view>{}(text);
  if (const CompiledShader* found = Find(hash, text)) return *found;
  // The outside translation time is counted only on a miss; a hit adds nothing to CompileMs.
  compileMs_ += translationMs;
  return Make(device, hash, text, &vertex, &pixel, nullptr);
}

const CompiledShader& ShaderCache::Make(GraphicsDevice& device, size_t hash, std::string_view text,
                                        const ShaderCode* givenVertex, const ShaderCode* givenPixel,
                                        HlslTranslator translate) {
  ++compilations_;
  const auto started = std::chrono::steady_clock::now();
  CompiledShader s;
  s.text = std::string(text);
  // The stages as the player compiles them: the pixel stage only after a vertex stage.
  auto translated = [&](ShaderStage stage, const char* entry) {
    if (translate != nullptr) return translate(text, stage, entry, false);
    ShaderCode none;
    none.stage = stage;
    none.messages = "source: error: no translator for this shader";
    return none;
  };
  // The pixel stage is translated only when the vertex stage compiled and its device shader
  // exists. Otherwise pixelOk stays false with empty messages.
  const ShaderCode vertex = givenVertex ? *givenVertex : translated(ShaderStage::Vertex, "VS");
  s.vertexOk = vertex.ok;
  s.vertexMessages = vertex.messages;
  if (vertex.ok) {
    s.vertexShader = device.CreateShader(vertex);
    if (s.vertexShader) {
      const ShaderCode pixel = givenPixel ? *givenPixel : translated(ShaderStage::Pixel, "PS");
      s.pixelOk = pixel.ok;
      s.pixelMessages = pixel.messages;
      if (pixel.ok) s.pixelShader = device.CreateShader(pixel);
    }
  }
  compileMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  // One entry per miss: Make is reached only after Find failed, so each text is stored once.
  return entries_.emplace(hash, std::move(s))->second;
}

}  // namespace fx
