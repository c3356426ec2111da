// fxtool asm: .fxs text to a binary project.
#include <cstdio>
#include <filesystem>

#include "tools/commands.h"
#include "tools/fxs/assembler.h"

namespace fx::tools {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxReportedErrors = 100;

constexpr OptionDesc kOptions[] = {
    {"-o", "OUT.fxp", "the binary project to write (default: SOURCE with the extension .fxp)"},
    {"--depfile", "FILE", "also write the files the project was made from, as a make rule for OUT.fxp"},
    {"--allow-outside", "", "let the text name files outside its own folder (absolute paths, ../, links)"},
};

// Make syntax: spaces and # escaped, since file names are words of the rule.
std::string MakeWord(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

int Asm(const Args& args) {
  const std::string& source = args.positional[0];
  const std::string out = args.Value("-o").value_or(fs::path(source).replace_extension(".fxp").string());
  std::string text, error;
  if (!ReadText(source, text, error)) {
    Fail(kAsmCommand, error);
    return 1;
  }
  // Files named in the text are found relative to the text's own folder, and
  // must lie there or below unless the author allows more: a project copies
  // them into itself, to be packed and shared.
  const fs::path folder = fs::path(source).parent_path();
  const bool allowOutside = args.Has("--allow-outside");
  std::vector<std::string> inputs = {source};
  const fxs::FileReader reader = [&](const std::string& path, std::string& bytes, std::string& why) {
    const fs::path full = fs::path(path).is_absolute() ? fs::path(path) : folder / path;
    std::string resolved;
    if (!allowOutside && !ResolveInside(folder.string(), path, resolved)) {
      why = "outside the folder of " + source + " (" + resolved + "); fxtool asm --allow-outside allows it";
      return false;
    }
    inputs.push_back(full.string());
    if (!fs::is_regular_file(full)) {
      why = fs::exists(full) ? "not a regular file" : "no such file";
      return false;
    }
    return ReadText(full.string(), bytes, why);
  };
  const fxs::Assembly assembly = fxs::Assemble(text, reader);
  if (!assembly.Ok()) {
    for (size_t i = 0; i < assembly.errors.size() && i < kMaxReportedErrors; ++i) {
      const fxs::Diagnostic& d = assembly.errors[i];
      std::fprintf(stderr, "%s:%d:%d: %s\n", source.c_str(), d.line, d.column, d.message.c_str());
    }
    if (assembly.errors.size() > kMaxReportedErrors)
      std::fprintf(stderr, "%s: %zu more errors\n", source.c_str(), assembly.errors.size() - kMaxReportedErrors);
    return 1;
  }
  if (!WriteFile(out, assembly.bytes.data(), assembly.bytes.size(), error)) {
    Fail(kAsmCommand, error);
    return 1;
  }
  if (const std::optional<std::string> depfile = args.Value("--depfile")) {
    std::string rule = MakeWord(out) + ":";
    for (const std::string& input : inputs) rule += " " + MakeWord(input);
    rule += "\n";
    if (!WriteFile(*depfile, rule.data(), rule.size(), error)) {
      Fail(kAsmCommand, error);
      return 1;
    }
  }
  return 0;
}

}  // namespace

const CommandDesc kAsmCommand = {
    .name = "asm",
    .arguments = "SOURCE.fxs",
    .summary = "assemble the text form of a project into a binary project; errors as FILE:LINE:COLUMN: message",
    .options = kOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = Asm,
};

}  // namespace fx::tools
