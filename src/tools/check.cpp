#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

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

int Check(const Args& args) {
  const std::string& path = args.positional[0];
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(path, bytes, error)) {
    Fail(kCheckCommand, error);
    return 1;
  }
  const Validation check = ValidateProject(bytes);
  if (!check.Ok()) {
    for (const Problem& p : check.problems) std::fprintf(stderr, "%s: %s\n", path.c_str(), p.ToString().c_str());
    return 1;
  }
  const ProjectSummary& s = check.summary;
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
    .summary = "validate a binary project: exit 0 with a summary when it can be played, exit 1 with one "
               "line per problem (byte offset, opcode, what is wrong) when not",
    .options = {},
    .minPositional = 1,
    .maxPositional = 1,
    .run = Check,
};

}  // namespace fx::tools
