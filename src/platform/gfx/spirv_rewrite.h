// Rewrites of the SPIR-V made from HLSL (see spirv_rewrite.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fx::platform::gfx {

// Floored and signed division and remainder made the truncating arithmetic HLSL
// gives; float-to-integer conversions made saturating, with NaN giving 0.
void UseHlslArithmetic(std::vector<uint32_t>& words);

// Constant buffers mixing integers and floats made float-only, reads bit-cast back.
bool MakeConstantBuffersFloatOnly(std::vector<uint32_t>& words, std::string* error);

}  // namespace fx::platform::gfx
