// The command schema: one table that describes every opcode of the project
// stream (name, nesting level, record size and every field). The command
// table, the load-time validator, the assembler, the disassembler and the test
// fixture builder all read it; no other list of sizes or offsets exists.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace fx {

enum class FieldType : uint8_t { U8, S8, U16, S16, U32, S32, F32, F64, Name, Text, Bytes };

// What a field is for: a parameter the author sets, state the player writes
// back into its own command, or bytes that nothing reads.
enum class FieldRole : uint8_t { Param, State, Unread };

// Tables a field indexes; the validator checks these once the stream's own
// declarations are counted.
enum class FieldRef : uint8_t { None, Block, Shader, Target, Material };

// How the text form of a project writes a field: as numbers or text, as a
// tracker note (C-4, --- empty, === release) or as a file of HLSL source.
// SourceTarget is a target's index when the command's "source" field is 0 or 1
// and a plain number otherwise (TextureBind).
enum class FieldForm : uint8_t { Plain, Note, SourceFile, SourceTarget };

struct FieldDesc {
  std::string_view name;
  uint32_t offset = 0;
  FieldType type = FieldType::U8;
  uint32_t count = 1;  // array elements; bytes for Name, Text and Bytes
  FieldRole role = FieldRole::Param;
  FieldRef ref = FieldRef::None;
  FieldForm form = FieldForm::Plain;
  // Accepted range of every element, checked at load when minValue <= maxValue.
  int64_t minValue = 1;
  int64_t maxValue = 0;

  uint32_t Width() const;
  bool HasRange() const { return minValue <= maxValue; }
};

struct OpcodeDesc {
  uint8_t opcode = 0;
  std::string_view name;  // empty for unassigned opcodes
  int8_t level = 0;
  int32_t size = 0;
  std::span<const FieldDesc> fields;

  bool Assigned() const { return !name.empty(); }
  const FieldDesc* Field(std::string_view fieldName) const;
};

constexpr int kOpcodeCount = 54;      // opcodes 0 .. 53 may be assigned
constexpr int kReservedTailBytes = 8;  // last bytes of every command of opcode 1 .. 53
constexpr int kNameBytes = 32;

uint32_t ElementSize(FieldType type);
// The table a field of this command indexes: the field's own reference, or for
// a SourceTarget field what the command's source makes it.
FieldRef RefIn(const uint8_t* command, const FieldDesc& field);
// "block", "shader", "target" or "material"; empty for no reference.
std::string_view RefNoun(FieldRef ref);

// Descriptor of any opcode byte; unassigned opcodes come back with an empty name.
const OpcodeDesc& Describe(uint8_t opcode);
std::optional<uint8_t> OpcodeByName(std::string_view name);

// Opcode numbers, for the code that names commands.
enum Opcode : uint8_t {
  kEnd = 0, kProjectStart = 1, kFrameEnd = 2, kFrameStart = 3, kBlock = 4, kReturn = 5, kCall = 6,
  kTempo = 7, kTrack = 8, kPattern = 9, kNoteRow = 10, kEnvelope = 11, kEnvelopePoint = 12,
  kOscillator = 13, kSongEnd = 14, kMasterMix = 15, kDrawPass = 16, kShaderDef = 17,
  kTimeSpan = 19, kSaturator = 20, kMultiTap = 21, kBlendMode = 23, kTargetDef = 24,
  kTargetSelect = 25, kScreenSelect = 26, kDepthMode = 27, kTextureBind = 28, kShaper = 29,
  kFilter = 30, kDelayLine = 32, kModSource = 33, kCullMode = 34, kCamera = 37,
  kMipGenerate = 38, kPassOptions = 39, kClear = 40, kMaterialDef = 41, kMaterialUse = 42,
  kCopySampler = 43, kGridLod = 45, kTargetList = 46, kTargetListAdd = 47,
  kTargetListSelect = 48, kObjectTransform = 50, kGridDensity = 51, kCameraMotion = 53,
};

}  // namespace fx
