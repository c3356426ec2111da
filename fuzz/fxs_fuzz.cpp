// .fxs text as an author writes it: the assembler (with a few named files), and
// for a text that assembles, the load-time checks, the text form and back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "program/validate.h"
#include "tools/fxs/assembler.h"
#include "tools/fxs/disassembler.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fxs_fuzz: %s\n", what);
  std::abort();
}

// "a.hlsl" and "b.hlsl" exist; every other name does not.
bool ReadNamed(const std::string& path, std::string& bytes, std::string& error) {
  if (path == "a.hlsl") {
    bytes = "float4 VS(uint v : SV_VertexID) : SV_Position { return float4(0, 0, 0, 1); }\n";
    return true;
  }
  if (path == "b.hlsl") {
    bytes = "//include a\nfloat4 PS() : SV_Target { return 1; }\n";
    return true;
  }
  error = "no such file";
  return false;
}

bool NoFiles(const std::string&, std::string&, std::string& error) {
  error = "no files here";
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const fx::fxs::Assembly assembly = fx::fxs::Assemble(text, ReadNamed);
  if (!assembly.Ok()) {
    for (const fx::fxs::Diagnostic& d : assembly.errors)
      if (d.message.size() > 4096) Fail("an error message longer than 4096 characters");
    return 0;
  }
  const fx::Validation validation = fx::ValidateProject(assembly.bytes);
  if (!validation.Ok()) Fail(("an assembled text fails the load-time checks: " + validation.problems[0].ToString()).c_str());
  const fx::fxs::Disassembly back = fx::fxs::Disassemble(assembly.bytes);
  if (!back.Ok()) Fail("an assembled project does not disassemble");
  const fx::fxs::Assembly again = fx::fxs::Assemble(back.text, NoFiles);
  if (!again.Ok()) Fail(("the disassembled text does not assemble: " + again.errors[0].message).c_str());
  if (again.bytes != assembly.bytes) Fail("the disassembled text assembles to other bytes");
  return 0;
}
