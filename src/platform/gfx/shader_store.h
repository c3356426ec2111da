// Translated shaders stored beside a project, so that a player compiles the
// GLSL the tools made and carries no HLSL translator. Each entry is one stage
// of one assembled text, keyed by a hash of that text and the stage; a text
// the translator refused is stored too (failed, with its messages), and so is
// one the translator crashed on. The bytes end in a checksum of all before it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/shader_code.h"

namespace fx::platform::gfx {

struct StoredShader {
  uint64_t key = 0;      // StoredShaderKey of the text and code.stage
  ShaderCode code;       // what the translation gave (ok, GLSL and bindings, or messages)
  int crashSignal = 0;   // non-zero: the translator crashed on this text with this signal
};

// 64-bit FNV-1a of the assembled text followed by the stage's byte.
uint64_t StoredShaderKey(std::string_view assembledText, ShaderStage stage);

std::vector<uint8_t> WriteShaderStore(std::span<const StoredShader> shaders);
// False, saying why in *error, when the bytes are not a whole store as written.
bool ReadShaderStore(std::span<const uint8_t> bytes, std::vector<StoredShader>& shaders, std::string* error);

// Translations kept as files, one per text, stage, entry point and form, in a
// folder: the Linux tests record what the translator gives (the folder named
// by FX_RECORD_TRANSLATIONS) and the Windows tests, which carry no translator,
// replay it (FX_STORED_TRANSLATIONS).
uint64_t TranslationKey(std::string_view source, ShaderStage stage, std::string_view entryPoint, bool lineDirectives);
void RecordTranslation(const std::string& folder, uint64_t key, const ShaderCode& code);
// False when the folder holds no translation of that key.
bool ReplayTranslation(const std::string& folder, uint64_t key, ShaderCode& code);

}  // namespace fx::platform::gfx
