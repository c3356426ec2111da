// Shader declarations: include expansion and compilation into the shader table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/shader_store.h"

namespace fx {

struct GpuContext;
struct TranslationCache;

constexpr int kShaderTextBytes = 64000;

// The ShaderDef handler: compiles its shader into the next slot during the
// declaration pass (every shader on the first frame, incomplete ordinary ones later).
void ShaderDefCommand(GpuContext& engine);

// Where each part of an assembled shader text begins, so that compiler messages
// can point at the line of the source it came from.
struct ShaderPiece {
  std::string name;        // the shader whose source this is
  size_t firstLine = 1;    // line of the assembled text where it starts
};

// The text the compiler gets for a source: a space, the sources its "//include"
// directives name (searched in nameList: the name fields of the shaders declared
// so far), then the source itself.
std::string AssembleShaderSource(std::span<const char* const> nameList, const char* source,
                                 std::vector<ShaderPiece>* pieces = nullptr);
// The same into text, whose storage is reused.
void AssembleShaderSource(std::span<const char* const> nameList, const char* source, std::string& text,
                          std::vector<ShaderPiece>* pieces = nullptr);
std::string AssembleShaderSource(const GpuContext& engine, const char* source);

// The assembled text of every ShaderDef that the first frame's declaration pass
// compiles, in stream order (include-only ones too): every text a player of this
// stream can ever compile, since later passes compile the same texts again.
// stream: a project the load-time checks accepted.
std::vector<std::string> StartShaderTexts(std::span<const uint8_t> stream);

// Hands the cache the stored translation of each text: the vertex stage, and
// the pixel stage after a vertex stage that compiled, as the engine compiles
// them. False, saying why in *error, when a text lacks one of them or a stored
// entry belongs to no text (a damaged project). *crashSignal is the signal of
// the first text, in slot order, whose translation crashed; 0 for none.
bool UseStoredShaders(TranslationCache& cache, std::span<const std::string> texts,
                      std::span<const platform::gfx::StoredShader> stored, std::string* error, int* crashSignal);

// The key of an assembled text in the translation cache.
uint64_t ShaderTextHash(std::string_view text);

// The source field of a ShaderDef whose name field is at nameField.
const char* ShaderSourceOf(const char* nameField);

// One //include directive of a shader's source: where it starts, and the name it
// gives (letters and digits after the directive and any spaces; may be empty).
struct IncludeDirective {
  size_t at = 0;
  std::string_view name;
};
// The next directive from `from` on, false when there is none; `from` moves past it.
bool NextInclude(std::string_view source, size_t& from, IncludeDirective& directive);
// "name:line: message" for each "source:LINE: message" line of a compiler's output.
std::string MapShaderMessages(std::string_view messages, const std::vector<ShaderPiece>& pieces,
                              const std::string& ownName);

}  // namespace fx
