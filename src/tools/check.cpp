/*
 * Implements fxtool check. It loads a binary or text project, checks shader includes and compiles
 * every shader, and exits with 1 on any load or shader problem. Otherwise it prints a summary of
 * the stream: its size and command count, how many commands each opcode has, and the named blocks,
 * shaders, targets, tracks and materials. For binary projects it then warns about silent traps,
 * and it ends with the song's shape.
 */
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

#include "gpu/shaders.h"
#include "platform/gfx/shader_code.h"
#include "program/schema.h"
#include "program/validate.h"
#include "tools/commands.h"
#include "tools/fxs/song.h"
#include "tools/project_file.h"
#include "tools/shader_build.h"
#include "tools/shader_report.h"

namespace fx::tools {

namespace {

// Prints the count followed by each name with its index, for example: blocks (2): 0 "intro", 1
// "main".
void PrintNames(const char* title, const std::vector<NamedCommand>& list) {
  std::printf("%s (%zu):", title, list.size());
  for (size_t i = 0; i < list.size(); ++i) std::printf("%s %zu \"%s\"", i ? "," : "", i, list[i].name.c_str());
  std::printf("\n");
}

int Check(const Args& args) {
  const std::string& path = args.positional[0];
  ProjectFile project;
  // LoadProjectFile reports its own problems, so this only returns the exit code.
  if (!LoadProjectFile(kCheckCommand.name, path, project, ProblemLines::Every)) return 1;
  const ProjectSummary& s = project.summary;
  // Every shader as the player's first frame compiles it, each problem once.
  ShaderReport shaders(project);
  shaders.CheckIncludes();
  ShaderBuilder builder;  // what translates is also built on OpenGL, as the player builds it
  shaders.CompileAll(TranslateAndBuild(builder, shaders, path));
  // A shader problem ends the run before the summary, so a summary appears only for a project that
  // both loads and compiles.
  if (shaders.Problems() > 0) return 1;
  std::printf("%s: valid project, %lld bytes, %lld commands\n", path.c_str(), static_cast<long long>(s.streamBytes),
              static_cast<long long>(s.commandCount));
  std::printf("commands per opcode:\n");
  int column = 0;
  // Only opcodes that occur are listed, three to a line. column counts the printed entries, so the
  // newline after the loop closes a short last row.
  for (int op = 0; op < 256; ++op) {
    if (s.opcodeCounts[op] == 0) continue;
    std::printf("  %3d %-16s %6lld%s", op, std::string(Describe(static_cast<uint8_t>(op)).name).c_str(),
                static_cast<long long>(s.opcodeCounts[op]), ++column % 3 == 0 ? "\n" : "");
  }
  if (column % 3 != 0) std::printf("\n");
  PrintNames("blocks", s.blocks);
  PrintNames("shaders", s.shaders);
  PrintNames("targets", s.targets);
  PrintNames("tracks", s.tracks);
  PrintNames("materials", s.materials);
  // A text's traps were told when it was assembled; a binary project's are told here.
  if (!project.fromText)
    for (const fxs::Finding& f : fxs::FindSilentTraps(project.bytes))
      std::fprintf(stderr, "%s: offset %zu: warning: %s\n", path.c_str(), f.offset, f.message.c_str());
  // The song's shape is printed last, after any trap warnings have gone to standard error.
  std::printf("%s", fxs::SongShapeText(fxs::ReadSongShape(project.bytes)).c_str());
  return 0;
}

}  // namespace

const CommandDesc kCheckCommand = {
    .name = "check",
    .arguments = "FILE.fxp|FILE.fxs",
    .summary = "validate a project (binary, or .fxs text assembled in memory) and compile its shaders: exit 0 "
               "with a summary when it can be played (what plays but looks like a mistake as warnings: a draw "
               "of a shader slot never declared, a binding of nothing, an empty project), exit 1 with one line "
               "per problem when not (byte offset, "
               "opcode, what is wrong; each shader that does not compile once, its messages at the HLSL file, "
               "line and column they point at; an //include of a name no earlier shader declares)",
    .options = {},
    .minPositional = 1,
    .maxPositional = 1,
    .run = Check,
};

}  // namespace fx::tools
