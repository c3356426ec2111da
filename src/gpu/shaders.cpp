#include "gpu/shaders.h"

#include <algorithm>
#include <cstring>

#include "gpu/shader_cache.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "program/engine.h"
#include "program/schema.h"
#include "program/validate.h"

namespace fx {
namespace {

constexpr int kSourceOffset = cmd::ShaderDef::source.offset;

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
  const ShaderErrorSink& sink = engine.gpu.shaders.errorSink;
  auto failed = [&](ShaderStage stage, std::string_view messages) {  // compile errors keep the slot as it was
    if (sink.compileFailed) sink.compileFailed(sink.context, engine, slot, source, stage, messages);
  };
  if (engine.gpu.shaderCache != nullptr) {
    // The same outcome as compiling, from a text compiled before when there is one.
    const CompiledShader& c = engine.gpu.shaderCache->Get(*device, text);
    if (!c.vertexOk) return failed(ShaderStage::Vertex, c.vertexMessages);
    s.vertexShader = c.vertexShader;
    if (!s.vertexShader) {
      SetTitle(engine, "vs fail");
      return;
    }
    if (!c.pixelOk) return failed(ShaderStage::Pixel, c.pixelMessages);
    s.pixelShader = c.pixelShader;
    if (!s.pixelShader) SetTitle(engine, "ps fail");
    return;
  }

  const ShaderCode vertex = TranslateHlsl(text, ShaderStage::Vertex, "VS");
  if (!vertex.ok) return failed(ShaderStage::Vertex, vertex.messages);
  s.vertexShader = device->CreateShader(vertex);
  if (!s.vertexShader) {
    SetTitle(engine, "vs fail");
    return;
  }
  // No input layout exists here: vertex shaders read only the vertex and instance index.
  const ShaderCode pixel = TranslateHlsl(text, ShaderStage::Pixel, "PS");
  if (!pixel.ok) return failed(ShaderStage::Pixel, pixel.messages);
  s.pixelShader = device->CreateShader(pixel);
  if (!s.pixelShader) SetTitle(engine, "ps fail");
}

}  // namespace

std::string AssembleShaderSource(std::span<const char* const> nameList, const char* source,
                                 std::vector<ShaderPiece>* pieces) {
  static constexpr std::string_view kDirective = "//include";
  const std::string_view own = SourceField(source);
  std::string text = "  ";  // one space before the included sources and one they start with
  size_t line = 1;
  auto append = [&](std::string_view name, std::string_view part) {
    if (pieces) pieces->push_back({std::string(name), line});
    text += part;
    line += static_cast<size_t>(std::count(part.begin(), part.end(), '\n'));
  };
  for (size_t at = own.find(kDirective); at != std::string_view::npos; at = own.find(kDirective, at)) {
    at += kDirective.size();
    while (at < own.size() && own[at] == ' ') ++at;
    size_t end = at;
    while (end < own.size() && IsNameChar(own[end])) ++end;
    const std::string_view name = own.substr(at, end - at);
    at = end;
    for (const char* field : nameList) {
      if (ReadName(reinterpret_cast<const uint8_t*>(field)) == name) {
        append(name, SourceField(ShaderSourceOf(field)));
        break;
      }
    }
  }
  append("", own);
  return text;
}

std::string AssembleShaderSource(const Engine& engine, const char* source) {
  return AssembleShaderSource(
      std::span<const char* const>(engine.interp.shaderNameList, engine.interp.shaderCount), source);
}

const char* ShaderSourceOf(const char* nameField) { return nameField + (kSourceOffset - cmd::ShaderDef::name.offset); }

std::string MapShaderMessages(std::string_view messages, const std::vector<ShaderPiece>& pieces,
                              const std::string& ownName) {
  std::string out;
  while (!messages.empty()) {
    const size_t end = messages.find('\n');
    std::string_view line = messages.substr(0, end);
    messages = end == std::string_view::npos ? std::string_view{} : messages.substr(end + 1);
    if (line.empty()) continue;
    // "source:LINE: text" names a line of the assembled text: find its piece.
    size_t number = 0;
    const size_t colon = line.find(':');
    size_t digits = colon == std::string_view::npos ? 0 : colon + 1;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
      number = number * 10 + static_cast<size_t>(line[digits++] - '0');
    if (number == 0 || digits >= line.size() || line[digits] != ':') {
      out += ownName + ": " + std::string(line) + "\n";
      continue;
    }
    const ShaderPiece* piece = nullptr;
    for (const ShaderPiece& p : pieces)
      if (p.firstLine <= number) piece = &p;
    const std::string name = piece == nullptr || piece->name.empty() ? ownName : piece->name;
    const size_t local = piece == nullptr ? number : number - piece->firstLine + 1;
    out += name + ":" + std::to_string(local) + ":" + std::string(line.substr(digits + 1)) + "\n";
  }
  return out;
}

void ShaderDefCommand(Engine& engine) {
  Interpreter& in = engine.interp;
  if (!in.declarationPass) return;
  const int slot = in.nextShaderSlot++;
  if (slot >= kShaderSlots) return;
  const uint8_t* cmd = in.cursor;
  const bool firstFrame = in.walkStart == engine.ProjectStart();
  if (!firstFrame && (Read(cmd, cmd::ShaderDef::includeOnly) == 1 || engine.gpu.shaders.slots[slot].Complete())) return;
  CompileShader(engine, slot, reinterpret_cast<const char*>(cmd + kSourceOffset));
}

}  // namespace fx
