#include "gpu/shaders.h"

#include <cstring>

#include "program/bytes.h"
#include "program/engine.h"
#include "program/schema.h"
#include "program/validate.h"

namespace fx {
namespace {

constexpr int kSourceOffset = 34;
constexpr int kIncludeOnlyOffset = 33;

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The source field of a ShaderDef, up to its terminator (never past the field).
std::string_view SourceField(const char* source) {
  const void* end = std::memchr(source, 0, kShaderTextBytes);
  return {source, end ? static_cast<size_t>(static_cast<const char*>(end) - source) : kShaderTextBytes};
}

void CompileShader(Engine& engine, int slot, const char* source) {
  using namespace platform::gfx;
  const std::string text = AssembleShaderSource(engine, source);
  gfx::GraphicsDevice* device = engine.gpu.render.device.get();
  ShaderSlot& s = engine.gpu.shaders.slots[slot];

  const ShaderCode vertex = TranslateHlsl(text, ShaderStage::Vertex, "VS");
  if (!vertex.ok) return;  // compile errors keep the slot as it was, silently
  s.vertexShader = device->CreateShader(vertex);
  if (!s.vertexShader) {
    SetTitle(engine, "vs fail");
    return;
  }
  // No input layout exists here: vertex shaders read only the vertex and instance index.
  const ShaderCode pixel = TranslateHlsl(text, ShaderStage::Pixel, "PS");
  if (!pixel.ok) return;
  s.pixelShader = device->CreateShader(pixel);
  if (!s.pixelShader) SetTitle(engine, "ps fail");
}

}  // namespace

std::string AssembleShaderSource(const Engine& engine, const char* source) {
  static constexpr std::string_view kDirective = "//include";
  const std::string_view own = SourceField(source);
  std::string included = " ";
  for (size_t at = own.find(kDirective); at != std::string_view::npos; at = own.find(kDirective, at)) {
    at += kDirective.size();
    while (at < own.size() && own[at] == ' ') ++at;
    size_t end = at;
    while (end < own.size() && IsNameChar(own[end])) ++end;
    const std::string_view name = own.substr(at, end - at);
    at = end;
    for (int i = 0; i < engine.interp.shaderCount; ++i) {
      const char* field = engine.interp.shaderNameList[i];
      if (ReadName(reinterpret_cast<const uint8_t*>(field)) == name) {
        included += SourceField(field + (kSourceOffset - 1));
        break;
      }
    }
  }
  std::string text = " ";
  text.reserve(1 + included.size() + own.size());
  text += included;
  text += own;
  return text;
}

void ShaderDefCommand(Engine& engine) {
  Interpreter& in = engine.interp;
  if (!in.declarationPass) return;
  const int slot = in.nextShaderSlot++;
  if (slot >= kShaderSlots) return;
  const uint8_t* cmd = in.cursor;
  const bool firstFrame = in.walkStart == engine.ProjectStart();
  if (!firstFrame && (ReadU8(cmd, kIncludeOnlyOffset) == 1 || engine.gpu.shaders.slots[slot].Complete())) return;
  CompileShader(engine, slot, reinterpret_cast<const char*>(cmd + kSourceOffset));
}

}  // namespace fx
