// Typed field descriptors for the handlers: cmd::Filter::frequency is the
// offset, element type, modulation slot and scale of that field, taken from
// the schema's row at compile time (a name or a type that does not match its
// row does not compile). The descriptors themselves are generated from the
// rows at build time (fields_gen.cpp), so a new row is usable at once. Handlers read and write their commands only through
// these, never at a literal offset.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "program/bytes.h"
#include "program/schema_rows.h"

namespace fx {

template <typename V>
struct Field {
  uint32_t offset = 0;
  uint32_t count = 1;
  int8_t slot = -1;  // the modulation slot the field is read through, -1 for none
  float scale = 0.0f;
};

template <typename V>
consteval bool TypeMatches(FieldType type) {
  switch (type) {
    case FieldType::U8: return std::is_same_v<V, uint8_t>;
    case FieldType::S8: return std::is_same_v<V, int8_t>;
    case FieldType::U16: return std::is_same_v<V, uint16_t>;
    case FieldType::S16: return std::is_same_v<V, int16_t>;
    case FieldType::U32: return std::is_same_v<V, uint32_t>;
    case FieldType::S32: return std::is_same_v<V, int32_t>;
    case FieldType::F32: return std::is_same_v<V, float>;
    case FieldType::F64: return std::is_same_v<V, double>;
    case FieldType::Name: case FieldType::Text: return std::is_same_v<V, char>;
    case FieldType::Bytes: return std::is_same_v<V, uint8_t>;
  }
  return false;
}

// The descriptor of the row named fieldName; a compile error when no row has
// that name or its type is not V.
template <typename V>
consteval Field<V> FieldOf(std::span<const FieldDesc> fieldRows, std::string_view fieldName) {
  for (const FieldDesc& f : fieldRows) {
    if (f.name != fieldName) continue;
    if (!TypeMatches<V>(f.type)) throw "the field's type differs from its row";
    return Field<V>{f.offset, f.count, f.slot, f.scale};
  }
  throw "no row of this command has that name";
}

template <typename V>
inline V Read(const uint8_t* command, Field<V> f) {
  return ReadLE<V>(command, f.offset);
}
// Element i of an array field.
template <typename V>
inline V Read(const uint8_t* command, Field<V> f, int64_t i) {
  return ReadLE<V>(command, f.offset + i * static_cast<int64_t>(sizeof(V)));
}
template <typename V>
inline void Write(uint8_t* command, Field<V> f, std::type_identity_t<V> value) {
  WriteLE<V>(command, f.offset, value);
}
template <typename V>
inline void Write(uint8_t* command, Field<V> f, int64_t i, std::type_identity_t<V> value) {
  WriteLE<V>(command, f.offset + i * static_cast<int64_t>(sizeof(V)), value);
}
// Where a text or name field starts.
template <typename V>
inline const uint8_t* At(const uint8_t* command, Field<V> f) {
  return command + f.offset;
}

}  // namespace fx

// cmd::COMMAND::FIELD for every row of the schema, written at build time.
#include "program/field_descriptors.h"
