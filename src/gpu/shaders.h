// Shader declarations: include expansion and compilation into the shader table.
#pragma once

#include <string>

namespace fx {

struct Engine;

constexpr int kShaderTextBytes = 64000;

// The ShaderDef handler: compiles its shader into the next slot during the
// declaration pass (every shader on the first frame, incomplete ordinary ones later).
void ShaderDefCommand(Engine& engine);

// The text the compiler gets for a source: a space, the sources its "//include"
// directives name (earlier shaders only), then the source itself.
std::string AssembleShaderSource(const Engine& engine, const char* source);

}  // namespace fx
