// Rewrites a module's floored and signed division and remainder into the
// truncating arithmetic HLSL gives (see spirv_arith.cpp).
#pragma once

#include <cstdint>
#include <vector>

namespace fx::platform::gfx {

void UseHlslDivision(std::vector<uint32_t>& words);

}  // namespace fx::platform::gfx
