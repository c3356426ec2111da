// A project file as the tools take it: a binary project, or its .fxs text
// assembled in memory; and where each shader's HLSL came from, so that
// messages can point at the author's own files.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "program/validate.h"
#include "tools/fxs/assembler.h"

namespace fx::tools {

// Where one ShaderDef's source lies for its author.
struct ShaderOrigin {
  std::string file;  // the HLSL file as a path from here; empty when the source is not a file of its own
  int line = 0, column = 0;  // of the ShaderDef's source in the .fxs text; 0 for a binary project
};

struct ProjectFile {
  std::string path;
  std::vector<uint8_t> bytes;  // the stream, checked as the player checks it
  bool fromText = false;       // assembled from .fxs
  ProjectSummary summary;
  std::vector<ShaderOrigin> shaders;  // one per ShaderDef, in stream order
};

// What the tools tell the author, line by line: errors, warnings, and the lines
// that introduce the errors under them (a shader's name and stages). Without a
// sink the lines go to standard error; fxtool live keeps them to show them.
enum class MessageKind { Error, Warning, Context };
using MessageSink = std::function<void(MessageKind kind, const std::string& line)>;
void Emit(const MessageSink& sink, MessageKind kind, const std::string& line);

// A stream that ends before its first command: it plays nothing. The tools
// warn about it and go on; live keeps a working version rather than swap one in.
bool IsEmptyProject(std::span<const uint8_t> bytes);
inline constexpr const char* kEmptyProject = "the project is empty: it ends before any command and plays nothing";

// Reads the HLSL files a .fxs text names, relative to the text's folder;
// each file read is added to inputs when given.
// Files named in a text are found relative to its folder and must lie there or
// below unless allowOutside.
fxs::FileReader SourceFileReader(const std::string& textPath, std::vector<std::string>* inputs = nullptr,
                                 bool allowOutside = false);

// Reads and assembles a .fxs text (asm, and every tool given a text): its
// warnings and errors go to the sink; false when it cannot be read or does not
// assemble. Each file read (the text, then the HLSL it names) is added to
// inputs when given.
bool AssembleTextFile(std::string_view tool, const std::string& path, fxs::Assembly& assembly,
                      std::vector<std::string>* inputs = nullptr, bool allowOutside = false,
                      const MessageSink& sink = {});

// Loads a project for a tool: a name ending in .fxs is assembled in memory;
// any other file must be a project stream that the player would play. On
// failure the problems go to the sink (assembly errors as asm gives them;
// "fxtool TOOL: not a project: ..." for a file that is not one) and the result
// is false. Each file read (the text and the HLSL it names) is added to inputs
// when given.
// check lists every problem of a stream that the player would refuse, one
// "FILE: offset ..." line each; the other tools name the first.
enum class ProblemLines { First, Every };
bool LoadProjectFile(std::string_view tool, const std::string& path, ProjectFile& project,
                     ProblemLines lines = ProblemLines::First, const MessageSink& sink = {},
                     std::vector<std::string>* inputs = nullptr);

}  // namespace fx::tools
