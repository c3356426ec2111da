// The tools' command lines: words split from the input at NUL bytes, parsed
// against tables with every kind of option and bound the commands use. A
// parse that succeeds holds only known options, values of their types within
// their ranges and the allowed number of arguments; one that fails says why in
// one line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/options.h"

namespace {

using fx::tools::kUnbounded;
using fx::tools::OptionDesc;
using fx::tools::OptionType;

// Options with an unbounded maximum and a bounded one, a size, a number, two options with no value
// text and two that take text, so that every branch of the checks below can be reached.
constexpr OptionDesc kRenderLike[] = {
    {"--frames", "N", "frames", OptionType::Integer, 1, kUnbounded, "with a number of frames of at least 1"},
    {"--start", "FRAME", "start", OptionType::Integer, 0, 32767, "with a frame 0..32767"},
    {"--wav", "OUT.wav", "sound"},
    {"--size", "WxH", "size", OptionType::Size, 16, 8192, "between 16x16 and 8192x8192"},
    {"--scale", "S", "scale", OptionType::Number, 0.25, 1, "with S from 0.25 to 1"},
    {"--keep-going", "", "flag"},
    {"-o", "OUT", "output"},
};
constexpr OptionDesc kOneFlag[] = {{"--inline", "", "flag"}};

// Positional bounds 1..1, 1..2 and 0..3. "check" has no options, so any option given to it must be
// refused.
const fx::tools::CommandDesc kCommands[] = {
    {.name = "render", .arguments = "FILE", .summary = "s", .options = kRenderLike, .minPositional = 1,
     .maxPositional = 1},
    {.name = "dis", .arguments = "FILE", .summary = "s", .options = kOneFlag, .minPositional = 1, .maxPositional = 2},
    {.name = "check", .arguments = "FILE", .summary = "s", .options = {}, .minPositional = 0, .maxPositional = 3},
};

// Aborting turns a broken rule into a crash that the fuzzer keeps as a finding.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "options_fuzz: %s\n", what.c_str());
  std::abort();
}

// Exact name match over the command's table; nullptr when the name is not in it.
const OptionDesc* Find(const fx::tools::CommandDesc& command, const std::string& name) {
  for (const OptionDesc& o : command.options)
    if (o.name == name) return &o;
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses the command, so an empty input has nothing to run.
  if (size == 0) return 0;
  // For example, a first byte of 4 gives 4 % 3 = 1, which is "dis".
  const fx::tools::CommandDesc& command = kCommands[data[0] % std::size(kCommands)];
  std::vector<std::string> words{std::string(command.name)};
  std::string word;
  // Split at NUL bytes, so two NULs in a row make an empty word. The bytes {0, 'a', 0, 'b'} give
  // "render", "a", "b".
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  // A one-byte input gives only the command's name, while a trailing NUL adds a final empty word.
  if (size > 1) words.push_back(word);
  std::vector<char*> argv;
  // The pointers stay valid because `words` is not resized after this.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  fx::tools::Args args;
  bool help = false;
  std::string error;
  if (!fx::tools::ParseArgs(command, static_cast<int>(words.size()), argv.data(), args, help, error)) {
    // A refusal must carry a reason, and that reason must fit on one line.
    if (error.empty()) Fail("a refusal without a reason");
    if (error.find('\n') != std::string::npos) Fail("a refusal of more than one line: " + error);
    return 0;
  }
  // A help request produces no values to check.
  if (help) return 0;
  const int count = static_cast<int>(args.positional.size());
  if (count < command.minPositional || count > command.maxPositional) Fail("a wrong number of arguments accepted");
  for (const auto& [name, value] : args.values) {
    const OptionDesc* option = Find(command, name);
    if (option == nullptr) Fail("an unknown option accepted: " + name);
    // Requires a finite value, so NaN or infinity never passes as within range.
    const auto within = [option](double v) { return std::isfinite(v) && v >= option->min && v <= option->max; };
    switch (option->type) {
      case OptionType::Flag:
        if (!value.text.empty()) Fail("a flag with a value: " + name);
        break;
      case OptionType::Text:
        break;
      case OptionType::Integer:
        // The value must also come back unchanged through Args::Integer.
        if (!within(static_cast<double>(value.integer)) || args.Integer(name) != value.integer)
          Fail("an integer out of range accepted for " + name + ": " + value.text);
        break;
      case OptionType::Number:
        if (!within(value.number)) Fail("a number out of range accepted for " + name + ": " + value.text);
        break;
      case OptionType::Size:
        if (!within(value.size.width) || !within(value.size.height))
          Fail("a size out of range accepted for " + name + ": " + value.text);
        break;
    }
  }
  return 0;
}
