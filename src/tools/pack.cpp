// fxtool pack: a stand-alone player that carries a project, linked exactly as
// the build links the default player (its recorded link command), with the
// project object made from the given file instead of the bundled one.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "app/carried_project.h"
#include "program/validate.h"
#include "tools/commands.h"
#include "tools/process.h"
#include "tools/project_file.h"

namespace fx::tools {
namespace {

namespace fs = std::filesystem;

// Names given by the build: the recorded link of the default player, and the
// assembler source that puts a project into a player.
constexpr const char* kLinkRecipe = FX_PACK_RECIPE;
constexpr const char* kProjectObjectSource = FX_PROJECT_OBJECT_SOURCE;
// The argument of the recorded link that is the bundled project's object.
constexpr std::string_view kProjectObjectSuffix = "_project.S.o";

constexpr OptionDesc kOptions[] = {
    {"-o", "PLAYER", "the executable to write (default: FILE without its extension)"},
};

struct Recipe {
  std::string folder;
  std::vector<std::string> arguments;
};

bool ReadRecipe(Recipe& recipe, std::string& error) {
  std::string text;
  if (!ReadText(kLinkRecipe, text, error)) {
    error = std::string("no recorded link of the default player at ") + kLinkRecipe +
            " (build the fx target of the build that made this fxtool first)";
    return false;
  }
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, recipe.folder);
  while (std::getline(lines, line)) recipe.arguments.push_back(line);
  if (recipe.folder.empty() || recipe.arguments.empty()) {
    error = std::string("the recorded link at ") + kLinkRecipe + " is empty";
    return false;
  }
  return true;
}

// Runs a program in a folder, its output going to a log file; false with the
// first line of that output when it fails.
bool RunProgram(const std::vector<std::string>& arguments, const std::string& folder, const fs::path& log,
                std::string& error) {
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ProcessOptions options;
  options.output = fd;
  options.errorsToOutput = true;
  options.folder = folder;
  const pid_t child = StartProcess(arguments, options);
  if (fd >= 0) close(fd);
  const int status = child > 0 ? WaitProcess(child) : -1;
  if (status < 0) {
    error = "cannot start " + arguments[0];
    return false;
  }
  if (status == 0) return true;
  std::string output, first;
  std::string ignored;
  ReadText(log.string(), output, ignored);
  std::istringstream lines(output);
  while (first.empty() && std::getline(lines, first)) {
  }
  error = arguments[0] + " failed with status " + std::to_string(status) +
          (first.empty() ? "" : ": " + first);
  return false;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "fxpack.XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

int Pack(const Args& args) {
  const std::string& input = args.positional[0];
  const fs::path out = fs::absolute(args.Value("-o").value_or(fs::path(input).replace_extension().string()));
  ProjectFile file;
  if (!LoadProjectFile(kPackCommand.name, input, file)) return 1;
  const std::vector<uint8_t>& project = file.bytes;
  std::string error;
  Recipe recipe;
  if (!ReadRecipe(recipe, error)) {
    Fail(kPackCommand, error);
    return 1;
  }
  TempFolder temp;
  if (temp.path().empty()) {
    Fail(kPackCommand, "cannot create a temporary folder");
    return 1;
  }
  // The project object: the player's own assembler source, including the
  // project compressed as the player expects it, under a plain path.
  const fs::path projectCopy = temp.path() / "project.zst";
  const fs::path projectObject = temp.path() / "project.o";
  const fs::path player = temp.path() / "player";
  const fs::path log = temp.path() / "log";
  const std::vector<uint8_t> stored = CompressProject(project);
  if (stored.empty()) {
    Fail(kPackCommand, "cannot compress the project");
    return 1;
  }
  if (!WriteFile(projectCopy.string(), stored.data(), stored.size(), error)) {
    Fail(kPackCommand, error);
    return 1;
  }
  const std::vector<std::string> compile = {recipe.arguments[0],
                                            "-c",
                                            "-DFX_PROJECT_FILE=\"" + projectCopy.string() + "\"",
                                            kProjectObjectSource,
                                            "-o",
                                            projectObject.string()};
  if (!RunProgram(compile, recipe.folder, log, error)) {
    Fail(kPackCommand, "assembling the project object: " + error);
    return 1;
  }
  std::vector<std::string> link = recipe.arguments;
  bool replacedObject = false, replacedOutput = false;
  for (size_t i = 0; i < link.size(); ++i) {
    if (std::string_view(link[i]).ends_with(kProjectObjectSuffix)) {
      link[i] = projectObject.string();
      replacedObject = true;
    } else if (link[i] == "-o" && i + 1 < link.size()) {
      link[++i] = player.string();
      replacedOutput = true;
    }
  }
  if (!replacedObject || !replacedOutput) {
    Fail(kPackCommand, std::string("the recorded link at ") + kLinkRecipe + " names no project object or output");
    return 1;
  }
  if (!RunProgram(link, recipe.folder, log, error)) {
    Fail(kPackCommand, "linking the player: " + error);
    return 1;
  }
  std::error_code ec;
  fs::rename(player, out, ec);
  if (ec) {  // another file system: copy instead
    ec.clear();
    fs::copy_file(player, out, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(out, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec, ec);
  }
  if (ec) {
    Fail(kPackCommand, "cannot write " + out.string() + ": " + ec.message());
    return 1;
  }
  return 0;
}

}  // namespace

const CommandDesc kPackCommand = {
    .name = "pack",
    .arguments = "FILE.fxp|FILE.fxs",
    .summary = "make a stand-alone player executable that carries the project and plays it as fx plays its own",
    .options = kOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = Pack,
};

}  // namespace fx::tools
