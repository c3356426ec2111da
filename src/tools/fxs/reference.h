// The author's reference of the commands, made from the command schema: one
// command as plain text for `fxtool schema`, and the whole reference as the
// Markdown of docs/commands.md.
#pragma once

#include <string>

#include "program/schema.h"

namespace fx::fxs {

// "u8", "s16[15]", "note", "hlsl", "name", ...
std::string FieldTypeText(const FieldDesc& field);
// The accepted values: "0..255", "-128..127", a text's length.
std::string FieldRangeText(const FieldDesc& field);

std::string CommandText(const OpcodeDesc& op);
std::string CommandsMarkdown();

}  // namespace fx::fxs
