#include "tools/options.h"

namespace fx::tools {

std::optional<std::string> Args::Value(std::string_view option) const {
  auto found = values.find(option);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

bool ParseArgs(const CommandDesc& command, int argc, char** argv, Args& args, bool& help, std::string& error) {
  args = Args{&command, {}, {}};
  help = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
      return true;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      args.positional.emplace_back(arg);
      continue;
    }
    std::string_view name = arg, inlineValue;
    const size_t equals = arg.find('=');
    const bool hasInline = equals != std::string_view::npos && arg.starts_with("--");
    if (hasInline) {
      name = arg.substr(0, equals);
      inlineValue = arg.substr(equals + 1);
    }
    const OptionDesc* option = nullptr;
    for (const OptionDesc& o : command.options)
      if (o.name == name) option = &o;
    if (option == nullptr) {
      error = "unknown option '" + std::string(name) + "' (fxtool " + std::string(command.name) + " --help lists them)";
      return false;
    }
    std::string value;
    if (!option->valueName.empty()) {
      if (hasInline) {
        value = inlineValue;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        error = "expected " + std::string(option->valueName) + " after " + std::string(name);
        return false;
      }
    } else if (hasInline) {
      error = "option " + std::string(name) + " takes no value";
      return false;
    }
    args.values[std::string(name)] = value;
  }
  const int count = static_cast<int>(args.positional.size());
  if (count < command.minPositional || count > command.maxPositional) {
    error = "expected arguments " + std::string(command.arguments) + ", got " + std::to_string(count) +
            " (fxtool " + std::string(command.name) + " --help)";
    return false;
  }
  return true;
}

void PrintCommandHelp(const CommandDesc& command, FILE* out) {
  std::fprintf(out, "usage: fxtool %.*s %.*s%s\n  %.*s\n", int(command.name.size()), command.name.data(),
               int(command.arguments.size()), command.arguments.data(), command.options.empty() ? "" : " [OPTIONS]",
               int(command.summary.size()), command.summary.data());
  if (command.options.empty()) return;
  std::fprintf(out, "options:\n");
  for (const OptionDesc& o : command.options) {
    std::string left = std::string(o.name) + (o.valueName.empty() ? "" : " " + std::string(o.valueName));
    std::fprintf(out, "  %-18s %.*s\n", left.c_str(), int(o.help.size()), o.help.data());
  }
}

void Fail(const CommandDesc& command, const std::string& message) {
  std::fprintf(stderr, "fxtool %.*s: %s\n", int(command.name.size()), command.name.data(), message.c_str());
}

}  // namespace fx::tools
