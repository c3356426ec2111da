// fxtool schema: the commands of the text form with their fields, from the
// command schema itself.
#include <cstdio>

#include "program/schema.h"
#include "tools/commands.h"

namespace fx::tools {
namespace {

const char* TypeName(const FieldDesc& f) {
  if (f.form == FieldForm::Note) return "note";
  if (f.form == FieldForm::SourceFile) return "hlsl";
  switch (f.type) {
    case FieldType::U8: return "u8";
    case FieldType::S8: return "s8";
    case FieldType::U16: return "u16";
    case FieldType::S16: return "s16";
    case FieldType::U32: return "u32";
    case FieldType::S32: return "s32";
    case FieldType::F32: return "f32";
    case FieldType::F64: return "f64";
    case FieldType::Name: return "name";
    case FieldType::Text: return "text";
    case FieldType::Bytes: return "bytes";
  }
  return "";
}

int Schema(const Args& args) {
  bool found = false;
  for (int opcode = 1; opcode < kOpcodeCount; ++opcode) {
    const OpcodeDesc& op = Describe(static_cast<uint8_t>(opcode));
    if (!op.Assigned() || (!args.positional.empty() && args.positional[0] != op.name)) continue;
    found = true;
    std::printf("%-16s opcode %2d, level %d, %d bytes\n", std::string(op.name).c_str(), opcode, op.level, op.size);
    for (const FieldDesc& f : op.fields) {
      std::string type = TypeName(f);
      if (f.count > 1 && f.type != FieldType::Name && f.type != FieldType::Text) type += "[" + std::to_string(f.count) + "]";
      std::string notes;
      if (f.ref != FieldRef::None) notes += " index or name of a " + std::string(f.ref == FieldRef::Block    ? "Block"
                                                                                 : f.ref == FieldRef::Shader ? "ShaderDef"
                                                                                 : f.ref == FieldRef::Target ? "TargetDef"
                                                                                                             : "MaterialDef");
      if (f.HasRange()) notes += " " + std::to_string(f.minValue) + ".." + std::to_string(f.maxValue);
      if (f.role == FieldRole::State) notes += " written by the player";
      const std::string at = "@" + std::to_string(f.offset);
      if (notes.empty())
        std::printf("    %-16s %-10s %s\n", std::string(f.name).c_str(), type.c_str(), at.c_str());
      else
        std::printf("    %-16s %-10s %-7s%s\n", std::string(f.name).c_str(), type.c_str(), at.c_str(), notes.c_str());
    }
  }
  if (!found) {
    Fail(kSchemaCommand, "no command named '" + args.positional[0] + "' (fxtool schema lists them)");
    return 1;
  }
  return 0;
}

}  // namespace

const CommandDesc kSchemaCommand = {
    .name = "schema",
    .arguments = "[COMMAND]",
    .summary = "list the commands of the text form with their level, size and fields (type, offset, meaning)",
    .options = {},
    .minPositional = 0,
    .maxPositional = 1,
    .run = Schema,
};

}  // namespace fx::tools
