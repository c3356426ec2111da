// fxtool: the project author's tools.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/commands.h"

namespace {

struct Tool {
  const char* name;
  const char* summary;
  int (*run)(int argc, char** argv);
};

constexpr Tool kTools[] = {
    {"check", "check FILE.fxp: validate a binary project and summarise it", fx::tools::Check},
};

void Usage(FILE* out) {
  std::fprintf(out, "usage: fxtool COMMAND [ARGS]\n\ncommands:\n");
  for (const Tool& t : kTools) std::fprintf(out, "  %-8s %s\n", t.name, t.summary);
  std::fprintf(out, "\nfxtool COMMAND --help shows the options of a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h") {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const Tool& t : kTools)
    if (std::string_view(argv[1]) == t.name) return t.run(argc - 1, argv + 1);
  std::fprintf(stderr, "fxtool: unknown command '%s' (fxtool --help lists them)\n", argv[1]);
  return 2;
}
