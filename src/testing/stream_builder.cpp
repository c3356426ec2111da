/*
 * Turns named commands and field values into stream bytes by looking up each opcode's record
 * layout in the schema. Add appends a zeroed record of the opcode's size, stamps the opcode in
 * byte 0 and writes each given field through SetField, which finds the field's offset, type and
 * count. Raw appends bytes with no checks. Bytes returns a copy with the end marker added, so the
 * builder never holds the marker itself and more commands can still follow.
 */
#include "testing/stream_builder.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "program/bytes.h"
#include "program/schema.h"

namespace fx {
namespace {

// Accepts only whole values inside T's range, compared as doubles: for U8, 3.5, 256, -1 and NaN
// all throw with the field's name, while 255.0 becomes 255.
template <typename T>
T Checked(double v, std::string_view field) {
  if (std::isnan(v) || v < static_cast<double>(std::numeric_limits<T>::lowest()) ||
      v > static_cast<double>(std::numeric_limits<T>::max()) || v != std::trunc(v))
    throw std::invalid_argument("value " + std::to_string(v) + " does not fit field " + std::string(field));
  return static_cast<T>(v);
}

// Writes one element at at. F32 and F64 take the value as it is, with no range or whole-number
// check. The text types throw here, since only SetField's text branch can fill them.
void WriteElement(uint8_t* at, FieldType type, double v, std::string_view field) {
  switch (type) {
    case FieldType::U8: WriteU8(at, 0, Checked<uint8_t>(v, field)); break;
    case FieldType::S8: WriteS8(at, 0, Checked<int8_t>(v, field)); break;
    case FieldType::U16: WriteU16(at, 0, Checked<uint16_t>(v, field)); break;
    case FieldType::S16: WriteS16(at, 0, Checked<int16_t>(v, field)); break;
    case FieldType::U32: WriteU32(at, 0, Checked<uint32_t>(v, field)); break;
    case FieldType::S32: WriteS32(at, 0, Checked<int32_t>(v, field)); break;
    case FieldType::F32: WriteF32(at, 0, static_cast<float>(v)); break;
    case FieldType::F64: WriteF64(at, 0, v); break;
    case FieldType::Name: case FieldType::Text: case FieldType::Bytes:
      throw std::invalid_argument("field " + std::string(field) + " takes text");
  }
}

}  // namespace

void SetField(uint8_t* cmd, std::string_view field, const FieldValue& value) {
  const OpcodeDesc& op = Describe(cmd[0]);
  const FieldDesc* f = op.Field(field);
  if (f == nullptr) throw std::invalid_argument(std::string(op.name) + " has no field " + std::string(field));
  uint8_t* at = cmd + f->offset;
  // A text field keeps room for its terminating zero, so a field of count 16 takes at most 15
  // characters. The whole field is zeroed before the copy, so nothing from an earlier value
  // remains after the new text.
  if (f->type == FieldType::Name || f->type == FieldType::Text || f->type == FieldType::Bytes) {
    if (!value.isText || value.text.size() >= f->count)
      throw std::invalid_argument("field " + std::string(field) + " takes text of at most " +
                                  std::to_string(f->count - 1) + " characters");
    std::memset(at, 0, f->count);
    std::memcpy(at, value.text.data(), value.text.size());
    return;
  }
  // Fewer numbers than count leave the remaining elements as they were. In a record fresh from Add
  // those elements are zero.
  if (value.isText || value.numbers.empty() || value.numbers.size() > f->count)
    throw std::invalid_argument("field " + std::string(field) + " takes up to " + std::to_string(f->count) +
                                " numbers");
  for (size_t i = 0; i < value.numbers.size(); ++i)
    WriteElement(at + i * ElementSize(f->type), f->type, value.numbers[i], field);
}

StreamBuilder& StreamBuilder::Add(std::string_view command, FieldList fields) {
  const std::optional<uint8_t> opcode = OpcodeByName(command);
  // The end marker is refused as a command because Bytes appends it itself.
  if (!opcode || *opcode == kEnd) throw std::invalid_argument("no command named " + std::string(command));
  // Taken before the record grows, so LastOffset names this record's opcode byte.
  last_ = Size();
  bytes_.resize(bytes_.size() + Describe(*opcode).size, 0);
  uint8_t* cmd = bytes_.data() + last_;
  cmd[0] = *opcode;
  // A field that throws leaves the record appended, with the opcode and any fields set before it.
  for (const auto& [name, value] : fields) SetField(cmd, name, value);
  return *this;
}

// last_ becomes the offset of the first raw byte. When bytes is empty it equals Size, where
// nothing was added.
StreamBuilder& StreamBuilder::Raw(std::vector<uint8_t> bytes) {
  last_ = Size();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<uint8_t> StreamBuilder::Bytes() const {
  std::vector<uint8_t> out = bytes_;
  out.push_back(kEnd);
  return out;
}

}  // namespace fx
