// Build step: writes the handlers' typed field descriptors (program/fields.h
// includes them), one per row of the command schema, so that a new row is
// all a new field needs before a handler uses it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "program/schema.h"

namespace {

const char* CppType(fx::FieldType type) {
  switch (type) {
    case fx::FieldType::U8: return "uint8_t";
    case fx::FieldType::S8: return "int8_t";
    case fx::FieldType::U16: return "uint16_t";
    case fx::FieldType::S16: return "int16_t";
    case fx::FieldType::U32: return "uint32_t";
    case fx::FieldType::S32: return "int32_t";
    case fx::FieldType::F32: return "float";
    case fx::FieldType::F64: return "double";
    case fx::FieldType::Name: case fx::FieldType::Text: return "char";
    case fx::FieldType::Bytes: return "uint8_t";
  }
  return "uint8_t";
}

// A field name that is a C++ keyword gets a suffix.
std::string Identifier(std::string_view name) {
  return name == "register" ? "registerIndex" : std::string(name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fx_fields_gen OUT.h\n");
    return 2;
  }
  std::ostringstream out;
  out << "// Generated from the command schema by fx_fields_gen; included by program/fields.h.\n"
         "#pragma once\n\nnamespace fx::cmd {\n";
  for (int opcode = 1; opcode < fx::kOpcodeCount; ++opcode) {
    const fx::OpcodeDesc& op = fx::Describe(static_cast<uint8_t>(opcode));
    if (!op.Assigned() || op.fields.empty()) continue;
    out << "struct " << op.name << " {\n";
    for (const fx::FieldDesc& f : op.fields)
      out << "  static constexpr auto " << Identifier(f.name) << " = FieldOf<" << CppType(f.type) << ">(rows::k"
          << op.name << "Fields, \"" << f.name << "\");\n";
    out << "};\n";
  }
  out << "}  // namespace fx::cmd\n";
  // Rewritten only when it changes, so that nothing is rebuilt for nothing.
  std::ifstream in(argv[1], std::ios::binary);
  const std::string old{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (old == out.str()) return 0;
  std::ofstream(argv[1], std::ios::binary) << out.str();
  return 0;
}
