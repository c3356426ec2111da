// fxtool: the project author's tools.
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/out_of_memory.h"
#include "tools/commands.h"

namespace {

using fx::tools::CommandDesc;

// Both the help listing and the lookup by name in main walk this table, so help shows the commands
// in this order.
constexpr const CommandDesc* kTools[] = {
    &fx::tools::kAsmCommand,
    &fx::tools::kDisCommand,
    &fx::tools::kCheckCommand,
    &fx::tools::kPackCommand,
    &fx::tools::kLiveCommand,
    &fx::tools::kPlayCommand,
    &fx::tools::kRenderCommand,
    &fx::tools::kSchemaCommand,
};

// Prints every command's help, one after another, separated by blank lines.
void Usage(FILE* out) {
  std::fprintf(out, "usage: fxtool COMMAND [ARGS] [OPTIONS]\n\n");
  for (const CommandDesc* t : kTools) {
    fx::tools::PrintCommandHelp(*t, out);
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "fxtool COMMAND --help shows the options of one command.\n");
}

}  // namespace

// Exits with 2 for a bad command line, 0 after help, and otherwise with the command's own result.
int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) then fails a write with a reason, as a full
  // disk does, instead of killing the tool halfway through a file.
  signal(SIGXFSZ, SIG_IGN);
  fx::platform::ExitOnOutOfMemory("fxtool", 1);
  if (argc < 2) {
    std::fprintf(stderr, "fxtool: expected a command (fxtool --help lists them)\n");
    return 2;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    Usage(stdout);
    return 0;
  }
  for (const CommandDesc* t : kTools) {
    if (name != t->name) continue;
    fx::tools::Args args;
    bool help = false;
    std::string error;
    // Passing argv + 1 puts the command's name in the parser's first slot, where argv[0] would
    // usually be.
    if (!fx::tools::ParseArgs(*t, argc - 1, argv + 1, args, help, error)) {
      fx::tools::Fail(*t, error);
      return 2;
    }
    if (help) {
      fx::tools::PrintCommandHelp(*t, stdout);
      return 0;
    }
    // Set again once the command is known, so an out-of-memory exit names the command.
    fx::platform::ExitOnOutOfMemory(("fxtool " + std::string(t->name)).c_str(), 1);
    return t->run(args);
  }
  // The name is quoted before it is printed.
  std::fprintf(stderr, "fxtool: unknown command %s (fxtool --help lists them)\n", fx::tools::Quoted(name).c_str());
  return 2;
}
