// Command lines of the fxtool commands: each command describes its arguments
// and options in one table, from which both the parser and the help are made.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fx::tools {

struct OptionDesc {
  std::string_view name;       // "-o", "--size"
  std::string_view valueName;  // empty for a flag
  std::string_view help;
};

struct Args;

struct CommandDesc {
  std::string_view name;
  std::string_view arguments;  // positional arguments as shown in the usage line
  std::string_view summary;
  std::span<const OptionDesc> options;
  int minPositional = 0;
  int maxPositional = 0;
  int (*run)(const Args& args) = nullptr;
};

struct Args {
  const CommandDesc* command = nullptr;
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> values;  // flags map to ""

  bool Has(std::string_view option) const { return values.find(option) != values.end(); }
  std::optional<std::string> Value(std::string_view option) const;
};

// Parses argv (argv[0] is the command's name). On a mistake returns false
// with a one-line message; help is true for --help.
bool ParseArgs(const CommandDesc& command, int argc, char** argv, Args& args, bool& help, std::string& error);
void PrintCommandHelp(const CommandDesc& command, FILE* out);

// One-line failure on stderr: "fxtool NAME: message".
void Fail(const CommandDesc& command, const std::string& message);

}  // namespace fx::tools
