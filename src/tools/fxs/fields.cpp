/*
 * Converts single numeric field elements between text and record bytes under the command schema.
 * WriteNumber parses the text, range-checks it and stores it at the element's address.
 * FormatNumber reads the bytes back as text that parses to the same value. Integers pass through
 * 64-bit values checked against RangeOf, narrowed by the field's own limits, while floats use
 * from_chars and to_chars.
 */
#include "tools/fxs/fields.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "program/bytes.h"
#include "tools/fxs/syntax.h"

namespace fx::fxs {
namespace {

// Accepts only when the whole text is consumed, so "1.5x" or an empty string fails. A leading '+'
// is dropped first, so "+2" reads as 2.
template <typename T>
bool ParseFloat(std::string_view text, T& value) {
  // from_chars does not take a leading plus.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// to_chars without a precision writes the shortest form that from_chars reads back to the same
// value, which keeps the round trip exact. NaN is refused because its payload bits would be lost.
template <typename T>
bool FormatFloat(T value, std::string& out) {
  if (std::isnan(value)) return false;
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.assign(buffer, end);
  return ec == std::errc();
}

}  // namespace

// Bounds are int64_t so the whole U32 and S32 ranges fit. Float and text types get {0, 0}.
IntRange RangeOf(FieldType type) {
  switch (type) {
    case FieldType::U8: return {0, 255};
    case FieldType::S8: return {-128, 127};
    case FieldType::U16: return {0, 65535};
    case FieldType::S16: return {-32768, 32767};
    case FieldType::U32: return {0, 4294967295};
    case FieldType::S32: return {-2147483648LL, 2147483647};
    default: return {0, 0};
  }
}

bool IsNumeric(FieldType type) {
  return type != FieldType::Name && type != FieldType::Text && type != FieldType::Bytes;
}

bool IsText(FieldType type) { return type == FieldType::Name || type == FieldType::Text; }

std::string TypeRange(const FieldDesc& field) {
  if (field.type == FieldType::F32 || field.type == FieldType::F64) return "a decimal number";
  IntRange r = RangeOf(field.type);
  // Intersects the type's range with the field's limits: a U8 field limited to 1..300 reports "an
  // integer 1..255".
  if (field.HasRange()) r = {std::max(r.lo, field.minValue), std::min(r.hi, field.maxValue)};
  return "an integer " + std::to_string(r.lo) + ".." + std::to_string(r.hi);
}

bool WriteNumber(uint8_t* at, const FieldDesc& field, std::string_view text, std::string& expected) {
  switch (field.type) {
    case FieldType::F32: {
      float v;
      if (!ParseFloat(text, v)) break;
      WriteF32(at, 0, v);
      return true;
    }
    case FieldType::F64: {
      double v;
      if (!ParseFloat(text, v)) break;
      WriteF64(at, 0, v);
      return true;
    }
    case FieldType::Name: case FieldType::Text: case FieldType::Bytes:
      break;
    default: {
      const std::optional<int64_t> v = ParseInteger(text);
      IntRange r = RangeOf(field.type);
      // A lenient field takes any value of its type: the load check warns
      // about one beyond its range, which the player ignores.
      if (field.HasRange() && !field.lenient) r = {std::max(r.lo, field.minValue), std::min(r.hi, field.maxValue)};
      // Also fails for text that is not an integer. Signed values are stored through the unsigned
      // cast of the same width, so -1 in an S8 field writes 0xFF.
      if (!v || *v < r.lo || *v > r.hi) break;
      switch (field.type) {
        case FieldType::U8: case FieldType::S8: WriteU8(at, 0, static_cast<uint8_t>(*v)); break;
        case FieldType::U16: case FieldType::S16: WriteU16(at, 0, static_cast<uint16_t>(*v)); break;
        default: WriteU32(at, 0, static_cast<uint32_t>(*v)); break;
      }
      return true;
    }
  }
  // Reached on every failure, including a text or bytes field, which takes no numeric text.
  expected = TypeRange(field);
  return false;
}

bool FormatNumber(const uint8_t* at, FieldType type, std::string& out) {
  switch (type) {
    case FieldType::U8: out = std::to_string(ReadU8(at, 0)); return true;
    case FieldType::S8: out = std::to_string(ReadS8(at, 0)); return true;
    case FieldType::U16: out = std::to_string(ReadU16(at, 0)); return true;
    case FieldType::S16: out = std::to_string(ReadS16(at, 0)); return true;
    case FieldType::U32: out = std::to_string(ReadU32(at, 0)); return true;
    case FieldType::S32: out = std::to_string(ReadS32(at, 0)); return true;
    case FieldType::F32: return FormatFloat(ReadF32(at, 0), out);
    case FieldType::F64: return FormatFloat(ReadF64(at, 0), out);
    case FieldType::Name: case FieldType::Text: case FieldType::Bytes: return false;
  }
  return false;
}

}  // namespace fx::fxs
