// HLSL translation: HLSL source + entry point + stage -> GLSL 450 and the map from
// the shader's registers to GL binding points, or the compiler's messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fx::platform::gfx {

enum class ShaderStage : uint8_t { Vertex, Pixel };

// GL binding points: constant buffer bN of a stage is uniform-buffer binding
// kConstantBindingStride x stage + N; the (t, s) pairs a stage samples get texture
// units from kTextureUnitBase[stage].
constexpr int kConstantBindingStride = 16;
constexpr int kTextureUnitBase[2] = {0, 32};
constexpr int kMaxTextureUnitsPerStage = 32;

enum class TextureKind : uint8_t { Tex2D, Tex2DArray, Cube, Tex3D };

struct ConstantBufferBinding {
  uint8_t slot = 0;       // register bN
  uint8_t glBinding = 0;  // uniform-buffer binding point
  uint32_t bytes = 0;     // bytes the shader declares (HLSL packing)
};

struct TextureBinding {
  uint8_t unit = 0;          // texture unit
  uint8_t textureSlot = 0;   // register tN
  int8_t samplerSlot = -1;   // register sN, -1 for reads without a sampler (Load)
  TextureKind kind = TextureKind::Tex2D;
  bool comparison = false;   // read with SampleCmp: a shadow sampler in GLSL
};

struct ShaderCode {
  ShaderStage stage = ShaderStage::Vertex;
  bool ok = false;
  std::string glsl;
  std::string messages;  // compiler messages; lines are those of the source given
  std::vector<ConstantBufferBinding> constantBuffers;
  std::vector<TextureBinding> textures;
};

// Compiles with column-major matrix packing and HLSL constant-buffer packing.
// entryPoint empty = "VS" for the vertex stage, "PS" for the pixel stage.
// lineDirectives: the GLSL carries '#line' directives naming lines of the source,
// so that GL's messages point at them (for reports; the player does without).
ShaderCode TranslateHlsl(std::string_view source, ShaderStage stage, std::string_view entryPoint = {},
                         bool lineDirectives = false);
// TranslateHlsl as a value: what the tools hand the engine. A player has none
// (the translation lives in fx_hlsl, which players do not link).
using HlslTranslator = ShaderCode (*)(std::string_view source, ShaderStage stage, std::string_view entryPoint,
                                      bool lineDirectives);

// While one lives, a fatal signal raised inside TranslateHlsl (the compiler
// crashing on a shader) writes `message` and the signal's number to standard
// error with async-signal-safe calls and ends the process with `exitCode`
// instead of the signal. For a player, whose other crashes stay as they are: the
// handlers are in place only while a translation runs. One at a time; the
// message is not copied.
class TranslationCrashExit {
 public:
  TranslationCrashExit(const char* message, int exitCode);
  ~TranslationCrashExit();
  TranslationCrashExit(const TranslationCrashExit&) = delete;
  TranslationCrashExit& operator=(const TranslationCrashExit&) = delete;
};

// GL's compile and link messages about GLSL made with line directives, as
// "source:LINE: text" lines (those without a line as "source: text").
std::string GlslMessagesAtSourceLines(std::string_view log);

}  // namespace fx::platform::gfx
