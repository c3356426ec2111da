#include "tools/live_build.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "gpu/shader_cache.h"
#include "gpu/shaders.h"
#include "program/schema.h"
#include "program/validate.h"
#include "tools/commands.h"
#include "tools/fxs/assembler.h"

namespace fx::tools {
namespace {

namespace fs = std::filesystem;

constexpr int kIncludeOnlyOffset = 33;

std::string_view LineOf(const std::string& text, size_t line) {
  size_t at = 0;
  for (size_t n = 1; n < line; ++n) {
    at = text.find('\n', at);
    if (at == std::string::npos) return {};
    ++at;
  }
  const size_t end = text.find('\n', at);
  return std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

std::vector<std::string> MapCompilerMessages(const std::string& messages, const std::vector<ShaderFilePiece>& pieces) {
  std::vector<std::string> out;
  std::string_view rest = messages;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty()) continue;
    // "source:LINE: text" names a line of the assembled text.
    const size_t colon = line.find(':');
    size_t digits = colon == std::string_view::npos ? line.size() : colon + 1, number = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
      number = number * 10 + static_cast<size_t>(line[digits++] - '0');
    const ShaderFilePiece* piece = nullptr;
    for (const ShaderFilePiece& p : pieces)
      if (p.firstLine <= number) piece = &p;
    if (number == 0 || digits >= line.size() || line[digits] != ':' || piece == nullptr) {
      // Messages without a line (a link step, a summary) go with the shader's own file.
      if (line.find("error") != std::string_view::npos && !pieces.empty() &&
          line.find("generated") == std::string_view::npos)
        out.push_back(pieces.back().file + ":1:1: " + std::string(line));
      continue;
    }
    const size_t fileLine = number - piece->firstLine + piece->fileLine;
    std::string text(line.substr(digits + 1));
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    size_t column = 1;
    const size_t open = text.find('\'');
    const size_t close = open == std::string::npos ? std::string::npos : text.find('\'', open + 1);
    if (piece->text && close != std::string::npos && close > open + 1) {
      const size_t at = LineOf(*piece->text, fileLine).find(text.substr(open + 1, close - open - 1));
      if (at != std::string_view::npos) column = at + 1;
    }
    out.push_back(piece->file + ":" + std::to_string(fileLine) + ":" + std::to_string(column) + ": " + text);
  }
  return out;
}

LiveBuild BuildProject(const std::string& fxsPath, platform::gfx::GraphicsDevice& device, ShaderCache& shaders) {
  LiveBuild build;
  build.files.push_back(fxsPath);
  std::string text, error;
  if (!ReadText(fxsPath, text, error)) {
    build.errors.push_back(fxsPath + ":1:1: " + error);
    return build;
  }
  // Files named in the text are found relative to the text's own folder.
  const fs::path folder = fs::path(fxsPath).parent_path();
  std::map<std::string, std::string> contents;  // path -> text, of the HLSL files read
  const fxs::FileReader reader = [&](const std::string& path, std::string& bytes, std::string& why) {
    const fs::path full = fs::path(path).is_absolute() ? fs::path(path) : folder / path;
    build.files.push_back(full.string());
    if (!fs::is_regular_file(full)) {
      why = fs::exists(full) ? "not a regular file" : "no such file";
      return false;
    }
    if (!ReadText(full.string(), bytes, why)) return false;
    contents[full.string()] = bytes;
    return true;
  };
  fxs::Assembly assembly = fxs::Assemble(text, reader);
  for (const fxs::Diagnostic& d : assembly.errors)
    build.errors.push_back(fxsPath + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message);
  if (!assembly.Ok()) return build;

  // Every ordinary shader compiled as the first frame compiles it: with the
  // sources its directives name among the shaders declared so far.
  const Validation check = ValidateProject(assembly.bytes);
  if (!check.Ok()) {
    for (const Problem& p : check.problems) build.errors.push_back(fxsPath + ":1:1: " + p.ToString());
    return build;
  }
  std::map<std::string, std::pair<std::string, const std::string*>> fileOfShader;
  for (const NamedCommand& s : check.summary.shaders) {
    const char* field = ShaderSourceOf(reinterpret_cast<const char*>(assembly.bytes.data() + s.offset + 1));
    const std::string_view source(field, strnlen(field, kShaderTextBytes));
    auto file = std::find_if(contents.begin(), contents.end(), [&](const auto& c) { return c.second == source; });
    if (file != contents.end() && !fileOfShader.count(s.name)) fileOfShader[s.name] = {file->first, &file->second};
  }
  std::vector<const char*> names;
  for (const NamedCommand& s : check.summary.shaders) {
    const char* nameField = reinterpret_cast<const char*>(assembly.bytes.data() + s.offset + 1);
    names.push_back(nameField);
    if (assembly.bytes[s.offset + kIncludeOnlyOffset] == 1) continue;
    std::vector<ShaderPiece> pieces;
    const std::string assembled = AssembleShaderSource(names, ShaderSourceOf(nameField), &pieces);
    const CompiledShader& c = shaders.Get(device, assembled);
    if (c.vertexOk && c.pixelOk && c.vertexShader && c.pixelShader) continue;
    std::vector<ShaderFilePiece> filePieces;
    for (const ShaderPiece& p : pieces) {
      const std::string name = p.name.empty() ? s.name : p.name;
      const auto found = fileOfShader.find(name);
      if (found != fileOfShader.end())
        filePieces.push_back({found->second.first, found->second.second, p.firstLine, 1});
      else
        filePieces.push_back({fxsPath + " (shader " + name + ")", nullptr, p.firstLine, 1});
    }
    const char* stage = !c.vertexOk || !c.vertexShader ? "VS" : "PS";
    const std::string& messages = !c.vertexOk ? c.vertexMessages : c.pixelMessages;
    std::vector<std::string> lines = MapCompilerMessages(messages, filePieces);
    if (lines.empty())
      lines.push_back(filePieces.back().file + ":1:1: shader " + s.name + ", " + stage + ": " +
                      (messages.empty() ? std::string("not accepted by the graphics driver") : messages));
    for (std::string& l : lines) build.errors.push_back(std::move(l));
  }
  if (build.errors.empty()) build.project = std::move(assembly.bytes);
  return build;
}

}  // namespace fx::tools
