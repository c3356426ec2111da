/*
 * Turns argv into Args from a command's OptionDesc table. ParseArgs looks up each dash argument by
 * its exact name, takes the value after '=' (for "--" options only) or from the next argument,
 * checks it with ParseValue, and stores it under the option's name. Every other argument is
 * positional. The typed getters read the stored values back, and Quoted, Fail and PrintCommandHelp
 * build the messages and the help from the same table.
 */
#include "tools/options.h"

#include <charconv>

namespace fx::tools {
namespace {

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12x" is refused, and from_chars accepts no leading '+'.
  return ec == std::errc() && end == text.data() + text.size();
}

// A value of the option's type within its range, into value.
bool ParseValue(const OptionDesc& option, const std::string& text, Args::Value& value) {
  // A NaN fails both comparisons, and an "inf" exceeds kUnbounded, so both are refused.
  const auto inRange = [&option](double v) { return v >= option.min && v <= option.max; };
  switch (option.type) {
    case OptionType::Flag:
    case OptionType::Text:
      return true;
    case OptionType::Integer:
      return ParseWhole(text, value.integer) && inRange(static_cast<double>(value.integer));
    case OptionType::Number:
      return ParseWhole(text, value.number) && inRange(value.number);
    case OptionType::Time: {
      // Only a plain frame is checked against the range here; a bar:beat form is turned into a
      // frame by the command.
      if (ParseWhole(text, value.integer)) return inRange(static_cast<double>(value.integer));
      // bar:beat or bar:beat:row, whole numbers from 0
      int parts = 0;
      size_t from = 0;
      // Worked example: "3:1" gives part "3", then part "1" with no further colon, so parts is 2
      // and the form is accepted. "3::1" fails on its empty part. "1:2:3:4" leaves the loop after
      // three parts and falls through to false.
      for (size_t colon; parts < 3; from = colon + 1) {
        colon = text.find(':', from);
        const std::string_view part = std::string_view(text).substr(from, colon == std::string::npos ? text.npos : colon - from);
        uint32_t number = 0;
        if (part.empty() || part[0] == '+' || part[0] == '-' || !ParseWhole(part, number)) return false;
        ++parts;
        if (colon == std::string::npos) return parts >= 2;
      }
      return false;
    }
    case OptionType::Size: {
      const std::string_view size = text;
      // The text is split at the first 'x': "1280x720" gives 1280 and 720, while "x720" fails
      // because its width part is empty.
      const size_t x = size.find('x');
      return x != std::string_view::npos && ParseWhole(size.substr(0, x), value.size.width) &&
             ParseWhole(size.substr(x + 1), value.size.height) && inRange(value.size.width) &&
             inRange(value.size.height);
    }
  }
  // Reached only by a type value outside the listed ones.
  return false;
}

}  // namespace

std::string Quoted(std::string_view text) {
  // Control bytes as \xNN: a message is one line, and shows what was typed.
  std::string out = "'";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up are kept, so UTF-8 text passes through unchanged. A newline becomes \x0a.
    if (c >= 0x20 && c != 0x7f) {
      out.push_back(ch);
      continue;
    }
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out + "'";
}

namespace {

template <typename T, typename Get>
std::optional<T> Find(const Args& args, std::string_view option, Get get) {
  auto found = args.values.find(option);
  if (found == args.values.end()) return std::nullopt;
  // The getter copies one field of the stored Value, so reading an option as another type gives
  // that field's default, such as 0 from Integer on a Text option.
  return get(found->second);
}

}  // namespace

std::optional<std::string> Args::Text(std::string_view option) const {
  return Find<std::string>(*this, option, [](const Value& v) { return v.text; });
}
std::optional<int64_t> Args::Integer(std::string_view option) const {
  return Find<int64_t>(*this, option, [](const Value& v) { return v.integer; });
}
std::optional<double> Args::Number(std::string_view option) const {
  return Find<double>(*this, option, [](const Value& v) { return v.number; });
}
std::optional<PixelSize> Args::Size(std::string_view option) const {
  return Find<PixelSize>(*this, option, [](const Value& v) { return v.size; });
}

bool ParseArgs(const CommandDesc& command, int argc, char** argv, Args& args, bool& help, std::string& error) {
  // Reset first, so nothing from a previous parse remains.
  args = Args{&command, {}, {}};
  help = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Returns at once, before the remaining arguments and the positional count are checked.
    if (arg == "--help" || arg == "-h") {
      help = true;
      return true;
    }
    // A lone "-" counts as positional.
    if (arg.size() < 2 || arg[0] != '-') {
      args.positional.emplace_back(arg);
      continue;
    }
    std::string_view name = arg, inlineValue;
    const size_t equals = arg.find('=');
    // "-o=x" is not split; it is looked up whole as a name and reported as unknown.
    const bool hasInline = equals != std::string_view::npos && arg.starts_with("--");
    if (hasInline) {
      name = arg.substr(0, equals);
      inlineValue = arg.substr(equals + 1);
    }
    const OptionDesc* option = nullptr;
    for (const OptionDesc& o : command.options)
      if (o.name == name) option = &o;
    if (option == nullptr) {
      error = "unknown option " + Quoted(name) + " (fxtool " + std::string(command.name) + " --help lists them)";
      return false;
    }
    Args::Value value;
    if (option->type != OptionType::Flag) {
      if (hasInline) {
        value.text = inlineValue;
      } else if (i + 1 < argc) {
        // The next argument is taken even if it starts with '-': "-o --windows" writes to a file
        // named "--windows".
        value.text = argv[++i];
      } else {
        error = "expected " + std::string(option->valueName) + " after " + std::string(name);
        return false;
      }
      if (!ParseValue(*option, value.text, value)) {
        error = "expected " + std::string(name) + " " + std::string(option->valueName) + " " +
                std::string(option->expects) + ", not " + Quoted(value.text);
        return false;
      }
    } else if (hasInline) {
      error = "option " + std::string(name) + " takes no value";
      return false;
    }
    // A repeated option overwrites its earlier value.
    args.values[std::string(name)] = std::move(value);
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
  // Printed with %.*s because a string_view need not end in a null byte.
  std::fprintf(out, "usage: fxtool %.*s %.*s%s\n  %.*s\n", int(command.name.size()), command.name.data(),
               int(command.arguments.size()), command.arguments.data(), command.options.empty() ? "" : " [OPTIONS]",
               int(command.summary.size()), command.summary.data());
  if (command.options.empty()) return;
  std::fprintf(out, "options:\n");
  for (const OptionDesc& o : command.options) {
    std::string left = std::string(o.name) + (o.valueName.empty() ? "" : " " + std::string(o.valueName));
    // A name longer than 18 columns pushes its help text to the right.
    std::fprintf(out, "  %-18s %.*s\n", left.c_str(), int(o.help.size()), o.help.data());
  }
}

void Fail(const CommandDesc& command, const std::string& message) {
  std::fprintf(stderr, "fxtool %.*s: %s\n", int(command.name.size()), command.name.data(), message.c_str());
}

}  // namespace fx::tools
