// Field values of .fxs in a command's own units: integers, floats and lists
// of them, written into and read from a record through the command schema.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "program/schema.h"

namespace fx::fxs {

// Writes one element of a numeric field from its text; false with what was
// expected when the text is not a number of the element's type or is out of
// its range.
bool WriteNumber(uint8_t* at, const FieldDesc& field, std::string_view text, std::string& expected);

// One numeric element as text that WriteNumber turns back into the same bytes;
// false for a float that is not a number, whose bits no decimal keeps.
bool FormatNumber(const uint8_t* at, FieldType type, std::string& out);

// The values an integer type holds ({0, 0} for the others).
struct IntRange {
  int64_t lo, hi;
};
IntRange RangeOf(FieldType type);

// The range of an integer type, for messages.
std::string TypeRange(const FieldDesc& field);

bool IsNumeric(FieldType type);
bool IsText(FieldType type);

}  // namespace fx::fxs
