#include "gpu/shader_cache.h"

#include <chrono>
#include <functional>

namespace fx {

const CompiledShader& ShaderCache::Get(platform::gfx::GraphicsDevice& device, std::string_view text) {
  using namespace platform::gfx;
  const size_t hash = std::hash<std::string_view>{}(text);
  auto [first, last] = entries_.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (it->second.text == text) return it->second;

  ++compilations_;
  const auto started = std::chrono::steady_clock::now();
  CompiledShader s;
  s.text = std::string(text);
  // The stages as the player compiles them: the pixel stage only after a vertex stage.
  const ShaderCode vertex = TranslateHlsl(text, ShaderStage::Vertex, "VS");
  s.vertexOk = vertex.ok;
  s.vertexMessages = vertex.messages;
  if (vertex.ok) {
    s.vertexShader = device.CreateShader(vertex);
    if (s.vertexShader) {
      const ShaderCode pixel = TranslateHlsl(text, ShaderStage::Pixel, "PS");
      s.pixelOk = pixel.ok;
      s.pixelMessages = pixel.messages;
      if (pixel.ok) s.pixelShader = device.CreateShader(pixel);
    }
  }
  compileMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return entries_.emplace(hash, std::move(s))->second;
}

}  // namespace fx
