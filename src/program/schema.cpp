/*
 * Expands the FX_OPCODES list into a constant table of 54 descriptors, one per opcode byte below
 * kOpcodeCount. It proves at compile time that the list ascends and that every field fits its
 * record. Describe, OpcodeByName, Field, CodeOf and CodeNamed then read that table by index or by
 * linear search. RefIn is the one lookup that also reads a command's own bytes, to resolve a
 * SourceTarget field.
 */
#include "program/schema.h"

#include <array>

#include "program/schema_rows.h"

namespace fx {
namespace {

using T = FieldType;

constexpr std::span<const CodeName> kNoSlots{};

constexpr std::array<OpcodeDesc, kOpcodeCount> BuildOpcodes() {
  std::array<OpcodeDesc, kOpcodeCount> table{};
  // Unassigned entries get an explicit empty field list: GCC 12 cannot read a
  // default-constructed span in a constant expression.
  for (int i = 0; i < kOpcodeCount; ++i)
    table[i] = OpcodeDesc{static_cast<uint8_t>(i), {}, 0, 0, Declares::Nothing, Subsystem::Program, {},
                          rows::kEndFields, kNoSlots};
#define FX_OPCODE_ROW(number, Name, level, size, declares, subsystem, purpose)                                   \
  table[number] = OpcodeDesc{number, #Name, level, size, Declares::declares, Subsystem::subsystem, purpose, \
                             rows::k##Name##Fields, kNoSlots};
  FX_OPCODES(FX_OPCODE_ROW)
#undef FX_OPCODE_ROW
  table[kOscillator].extraSlots = rows::kOscillatorExtraSlots;
  return table;
}

constexpr std::array<OpcodeDesc, kOpcodeCount> kOpcodes = BuildOpcodes();

// The opcode list is in ascending order, so no opcode is given twice.
constexpr bool OpcodesAscend() {
  int previous = -1;
#define FX_OPCODE_ORDER(number, ...) \
  if (number <= previous) return false; \
  previous = number;
  FX_OPCODES(FX_OPCODE_ORDER)
#undef FX_OPCODE_ORDER
  return previous < kOpcodeCount;
}
static_assert(OpcodesAscend(), "the opcode list must ascend and stay below kOpcodeCount");

// Every entry sits at its own opcode, and every field lies inside its record
// before the reserved tail.
constexpr bool SchemaIsConsistent() {
  for (int i = 0; i < kOpcodeCount; ++i) {
    const OpcodeDesc& op = kOpcodes[i];
    if (op.opcode != i) return false;
    for (const FieldDesc& f : op.fields) {
      // A field read through a modulation slot has the scale it is read with.
      if (f.slot >= 0 && f.scale == 0.0f) return false;
      uint32_t element = (f.type == T::U16 || f.type == T::S16) ? 2
                         : (f.type == T::U32 || f.type == T::S32 || f.type == T::F32) ? 4
                         : f.type == T::F64 ? 8 : 1;
      // Offset 0 holds the opcode byte. Call, size 18: depthCamera at 9 ends at 10, exactly 18 −
      // 8, so it passes; a field at offset 10 would fail.
      if (f.offset < 1 || f.offset + element * f.count > uint32_t(op.size - kReservedTailBytes)) return false;
    }
  }
  return true;
}
static_assert(SchemaIsConsistent(), "a field lies outside its command");

// Descriptor returned for opcode bytes 54 .. 255: empty name and no fields.
constexpr OpcodeDesc kUnassigned{};

}  // namespace

uint32_t ElementSize(FieldType type) {
  switch (type) {
    case T::U16: case T::S16: return 2;
    case T::U32: case T::S32: case T::F32: return 4;
    case T::F64: return 8;
    case T::U8: case T::S8: case T::Name: case T::Text: case T::Bytes: return 1;
  }
  return 1;
}

std::string_view RefNoun(FieldRef ref) {
  switch (ref) {
    case FieldRef::Block: return "block";
    case FieldRef::Shader: return "shader";
    case FieldRef::Target: return "target";
    case FieldRef::Material: return "material";
    case FieldRef::None: return "";
  }
  return "";
}

FieldRef RefIn(const uint8_t* command, const FieldDesc& field) {
  if (field.form != FieldForm::SourceTarget) return field.ref;
  const FieldDesc* source = Describe(command[0]).Field("source");
  // For TextureBind, source is at offset 6: 0 or 1 make the target byte a render-target index,
  // while 2 and 3 (the copies) leave it a plain number.
  return source != nullptr && command[source->offset] <= 1 ? FieldRef::Target : FieldRef::None;
}

uint32_t FieldDesc::Width() const { return ElementSize(type) * count; }

std::string_view FieldDesc::CodeOf(int64_t value) const {
  for (const CodeName& c : codes)
    if (c.value == value) return c.name;
  return {};
}

const CodeName* FieldDesc::CodeNamed(std::string_view codeName) const {
  for (const CodeName& c : codes)
    if (c.name == codeName) return &c;
  return nullptr;
}

const FieldDesc* OpcodeDesc::Field(std::string_view fieldName) const {
  for (const FieldDesc& f : fields)
    if (f.name == fieldName) return &f;
  return nullptr;
}

const OpcodeDesc& Describe(uint8_t opcode) {
  // Bytes below 54 that the list skips, such as 18, get their placeholder: their own number, an
  // empty name and no fields.
  return opcode < kOpcodeCount ? kOpcodes[opcode] : kUnassigned;
}

std::optional<uint8_t> OpcodeByName(std::string_view name) {
  for (const OpcodeDesc& op : kOpcodes)
    if (op.Assigned() && op.name == name) return op.opcode;
  return std::nullopt;
}

}  // namespace fx
