// "Did you mean" for a mistyped command or field name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "program/schema.h"

namespace fx::fxs {

// The closest candidate within a few edits, ignoring case, as
// " (did you mean 'X'?)"; empty when none is close.
std::string DidYouMean(std::string_view word, const std::vector<std::string_view>& candidates);
std::vector<std::string_view> CommandNames();
std::vector<std::string_view> FieldNames(const OpcodeDesc& op);

}  // namespace fx::fxs
