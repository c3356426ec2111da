// fxtool asm: .fxs text to a binary project.
#include <cstdio>
#include <filesystem>

#include "tools/commands.h"
#include "tools/fxs/assembler.h"
#include "tools/project_file.h"

namespace fx::tools {
namespace {

namespace fs = std::filesystem;

// The asm options. Each entry gives the flag, the placeholder for its argument (empty for a plain
// switch) and its help text.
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

// Assembles SOURCE, writes OUT, then writes the depfile. Any failure returns exit code 1 once the
// helper or Fail has reported it.
int Asm(const Args& args) {
  const std::string& source = args.positional[0];
  // Without -o, the source's extension is swapped, so "songs/a.fxs" writes "songs/a.fxp".
  const std::string out = args.Text("-o").value_or(fs::path(source).replace_extension(".fxp").string());
  // Files named in the text are found relative to the text's own folder.
  std::vector<std::string> inputs;
  fxs::Assembly assembly;
  // AssembleTextFile fills inputs with the files the text was made from. It reports its own
  // errors, so only the exit code is returned here.
  if (!AssembleTextFile(kAsmCommand.name, source, assembly, &inputs, args.Has("--allow-outside"))) return 1;
  std::string error;
  if (!WriteFile(out, assembly.bytes.data(), assembly.bytes.size(), error)) {
    Fail(kAsmCommand, error);
    return 1;
  }
  // The depfile is written only after the project itself succeeds. The rule names OUT then each
  // input, for example "a.fxp: a.fxs b.hlsl".
  if (const std::optional<std::string> depfile = args.Text("--depfile")) {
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
