// fxtool dis: a binary project to .fxs text that assembles back into the same bytes.
#include <cstdio>
#include <filesystem>

#include "tools/commands.h"
#include "tools/fxs/disassembler.h"

namespace fx::tools {
namespace {

namespace fs = std::filesystem;

// The dis options. --inline and --sources both decide where the HLSL of each shader goes.
constexpr OptionDesc kOptions[] = {
    {"-o", "OUT.fxs", "the text to write (default: standard output)"},
    {"--sources", "DIR", "folder, relative to OUT.fxs, for the HLSL sources (default with -o: shaders)"},
    {"--inline", "", "write the HLSL sources inside the text as quoted strings"},
};

// Reads the binary project, disassembles it, writes each HLSL file, then writes the text to -o or
// to standard output. Every failure reports through Fail and returns 1.
int Dis(const Args& args) {
  const std::string& input = args.positional[0];
  const std::optional<std::string> out = args.Text("-o");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(input, bytes, error)) {
    Fail(kDisCommand, error);
    return 1;
  }
  fxs::DisassemblyOptions options;
  // With --inline, sourceFolder keeps its default. Otherwise it takes --sources, else "shaders"
  // when writing to a file, else an empty folder for standard output.
  if (!args.Has("--inline")) options.sourceFolder = args.Text("--sources").value_or(out ? "shaders" : "");
  const fxs::Disassembly result = fxs::Disassemble(bytes, options);
  if (!result.Ok()) {
    Fail(kDisCommand, input + ": " + result.error);
    return 1;
  }
  // Source paths are taken relative to the text's folder, or to the current folder when the text
  // goes to standard output.
  const fs::path folder = out ? fs::path(*out).parent_path() : fs::path();
  for (const fxs::SourceFile& file : result.files) {
    const fs::path path = folder / file.path;
    std::error_code ec;
    // create_directories also returns false when the folder already exists, so only a set error
    // code counts as a failure.
    if (!path.parent_path().empty() && !fs::create_directories(path.parent_path(), ec) && ec) {
      Fail(kDisCommand, "cannot make the folder " + path.parent_path().string() + ": " + ec.message());
      return 1;
    }
    if (!WriteFile(path.string(), file.bytes.data(), file.bytes.size(), error)) {
      Fail(kDisCommand, error);
      return 1;
    }
  }
  // The sources are written before the text in both cases. Checking fflush makes a write error on
  // standard output, such as a closed pipe, exit with 1.
  if (!out) {
    std::fwrite(result.text.data(), 1, result.text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!WriteFile(*out, result.text.data(), result.text.size(), error)) {
    Fail(kDisCommand, error);
    return 1;
  }
  return 0;
}

}  // namespace

const CommandDesc kDisCommand = {
    .name = "dis",
    .arguments = "FILE.fxp",
    .summary = "disassemble a binary project into its text form; asm of the text gives back the same bytes",
    .options = kOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = Dis,
};

}  // namespace fx::tools
