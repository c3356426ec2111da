#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

#include "gpu/shaders.h"
#include "platform/gfx/shader_code.h"
#include "program/schema.h"
#include "program/validate.h"
#include "tools/commands.h"

namespace fx::tools {

namespace {

void PrintNames(const char* title, const std::vector<NamedCommand>& list) {
  std::printf("%s (%zu):", title, list.size());
  for (size_t i = 0; i < list.size(); ++i) std::printf("%s %zu \"%s\"", i ? "," : "", i, list[i].name.c_str());
  std::printf("\n");
}

// Compiles every ordinary shader as the player's first frame does: each with the
// sources it includes, both stages. Include-only shaders are libraries and are
// not compiled on their own. Returns one line per failure.
std::vector<std::string> CompileShaders(const std::vector<uint8_t>& bytes, const ProjectSummary& s) {
  using namespace platform::gfx;
  std::vector<std::string> failures;
  std::vector<const char*> names;
  for (size_t i = 0; i < s.shaders.size(); ++i) {
    const char* nameField = reinterpret_cast<const char*>(bytes.data() + s.shaders[i].offset + 1);
    names.push_back(nameField);
    if (bytes[s.shaders[i].offset + 33] == 1) continue;
    std::vector<ShaderPiece> pieces;
    const std::string text = AssembleShaderSource(names, ShaderSourceOf(nameField), &pieces);
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel}) {
      const ShaderCode code = TranslateHlsl(text, stage);
      if (code.ok) continue;
      std::string messages = MapShaderMessages(code.messages, pieces, s.shaders[i].name);
      while (!messages.empty() && messages.back() == '\n') messages.pop_back();
      failures.push_back("shader " + std::to_string(i) + " \"" + s.shaders[i].name + "\", " +
                         (stage == ShaderStage::Vertex ? "vertex stage (VS)" : "pixel stage (PS)") +
                         " does not compile:\n" + messages);
    }
  }
  return failures;
}

int Check(const Args& args) {
  const std::string& path = args.positional[0];
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(path, bytes, error)) {
    Fail(kCheckCommand, error);
    return 1;
  }
  // The player would play an empty stream (nothing, until Escape); a project
  // file holding nothing is all but certainly a mistake.
  if (bytes.empty() || bytes[0] == 0) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(),
                 bytes.empty() ? "the file is empty: no project in it" : "the project is empty: it ends before any command");
    return 1;
  }
  const Validation check = ValidateProject(bytes);
  if (!check.Ok()) {
    for (const Problem& p : check.problems) std::fprintf(stderr, "%s: %s\n", path.c_str(), p.ToString().c_str());
    return 1;
  }
  const ProjectSummary& s = check.summary;
  const std::vector<std::string> failures = CompileShaders(bytes, s);
  for (const std::string& f : failures) std::fprintf(stderr, "%s: %s\n", path.c_str(), f.c_str());
  if (!failures.empty()) return 1;
  std::printf("%s: valid project, %lld bytes, %lld commands\n", path.c_str(), static_cast<long long>(s.streamBytes),
              static_cast<long long>(s.commandCount));
  std::printf("commands per opcode:\n");
  int column = 0;
  for (int op = 0; op < 256; ++op) {
    if (s.opcodeCounts[op] == 0) continue;
    std::printf("  %3d %-16s %6lld%s", op, std::string(Describe(static_cast<uint8_t>(op)).name).c_str(),
                static_cast<long long>(s.opcodeCounts[op]), ++column % 3 == 0 ? "\n" : "");
  }
  if (column % 3 != 0) std::printf("\n");
  PrintNames("blocks", s.blocks);
  PrintNames("shaders", s.shaders);
  PrintNames("targets", s.targets);
  PrintNames("tracks", s.tracks);
  PrintNames("materials", s.materials);
  return 0;
}

}  // namespace

const CommandDesc kCheckCommand = {
    .name = "check",
    .arguments = "FILE.fxp",
    .summary = "validate a binary project and compile its shaders: exit 0 with a summary when it can be "
               "played, exit 1 with one line per problem (byte offset, opcode, what is wrong; a shader's "
               "compiler messages with the shader and line they point at) when not",
    .options = {},
    .minPositional = 1,
    .maxPositional = 1,
    .run = Check,
};

}  // namespace fx::tools
