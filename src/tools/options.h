// Command lines of the fxtool commands: each command describes its arguments
// and options in one table, from which the parser, the checks of every value
// and the help are made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fx::tools {

// What an option's value is; a value of the wrong form or outside [min, max]
// is refused by the parser with "expected NAME VALUE EXPECTS, not '...'".
enum class OptionType {
  Flag,     // no value
  Text,     // any text: a path, a name
  Integer,  // a whole number in [min, max]
  Number,   // a decimal number in [min, max]
  Size,     // WxH, each of the two numbers in [min, max]
  Time,     // a frame in [min, max], or bar:beat[:row] that the command turns into one
};

// For an option's max: no bound above.
inline constexpr double kUnbounded = 1e18;

struct OptionDesc {
  // A flag (no valueName) or a text.
  constexpr OptionDesc(std::string_view name, std::string_view valueName, std::string_view help)
      : name(name), valueName(valueName), help(help), type(valueName.empty() ? OptionType::Flag : OptionType::Text) {}
  constexpr OptionDesc(std::string_view name, std::string_view valueName, std::string_view help, OptionType type,
                       double min, double max, std::string_view expects)
      : name(name), valueName(valueName), help(help), type(type), min(min), max(max), expects(expects) {}

  std::string_view name;       // "-o", "--size"
  std::string_view valueName;  // empty for a flag
  std::string_view help;
  OptionType type;
  double min = 0, max = 0;
  std::string_view expects;  // what a refused value should have been: "with a frame 0..32767"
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

struct PixelSize {
  int width = 0, height = 0;
};

struct Args {
  struct Value {
    std::string text;  // as given; "" for a flag
    int64_t integer = 0;
    double number = 0;
    PixelSize size;
  };
  const CommandDesc* command = nullptr;
  std::vector<std::string> positional;
  std::map<std::string, Value, std::less<>> values;

  bool Has(std::string_view option) const { return values.find(option) != values.end(); }
  // The value of an option given, in its type; nothing when it was not given.
  std::optional<std::string> Text(std::string_view option) const;
  std::optional<int64_t> Integer(std::string_view option) const;
  std::optional<double> Number(std::string_view option) const;
  std::optional<PixelSize> Size(std::string_view option) const;
};

// Parses argv (argv[0] is the command's name). On a mistake returns false
// with a one-line message; help is true for --help.
bool ParseArgs(const CommandDesc& command, int argc, char** argv, Args& args, bool& help, std::string& error);
void PrintCommandHelp(const CommandDesc& command, FILE* out);

// Text from the command line as a message quotes it: in single quotes, control
// bytes (a newline, say) as \xNN.
std::string Quoted(std::string_view text);

// One-line failure on stderr: "fxtool NAME: message".
void Fail(const CommandDesc& command, const std::string& message);

}  // namespace fx::tools
