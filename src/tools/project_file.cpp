#include "tools/project_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>

#include "program/schema.h"
#include "tools/commands.h"

namespace fx::tools {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxReportedErrors = 100;

bool LooksLikeText(const std::vector<uint8_t>& bytes) {
  const size_t n = std::min<size_t>(bytes.size(), 256);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = bytes[i];
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
  }
  return n > 0;
}

std::string HexByte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

}  // namespace

bool IsEmptyProject(std::span<const uint8_t> bytes) { return bytes.empty() || bytes[0] == kEnd; }

void Emit(const MessageSink& sink, MessageKind kind, const std::string& line) {
  if (sink)
    sink(kind, line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

fxs::FileReader SourceFileReader(const std::string& textPath, std::vector<std::string>* inputs, bool allowOutside) {
  const fs::path folder = fs::path(textPath).parent_path();
  // Folders below the text's that are plain (no link), by their path from it:
  // the files of a project share a few, each looked at once per load.
  return [folder, inputs, allowOutside, textPath, plainFolders = std::map<std::string, bool>(),
          resolvedFolder = std::string()](
             const std::string& path, std::string& bytes, std::string& why) mutable {
    const fs::path full = fs::path(path).is_absolute() ? fs::path(path) : folder / path;
    // A project copies the files it names into itself, to be packed and shared:
    // they must lie in the text's folder or below unless the author allows more.
    // A relative path without ".." through plain folders to a plain file lies
    // there as written; any other is resolved, links and all.
    struct stat st;
    bool plain = !allowOutside && fs::path(path).is_relative() && !path.empty();
    fs::path below;
    const fs::path relative = path;
    for (auto part = relative.begin(); plain && part != relative.end(); ++part) {
      if (*part == "..") plain = false;
      below /= *part;
      if (!plain || std::next(part) == relative.end()) break;
      auto [known, added] = plainFolders.try_emplace(below.string(), false);
      if (added) known->second = lstat((folder / below).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      plain = known->second;
    }
    const bool plainFile = plain && lstat(full.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
    if (!allowOutside && !plainFile) {
      std::string resolved;
      if (resolvedFolder.empty()) resolvedFolder = ResolveFolder(folder.string());
      switch (ResolveInside(resolvedFolder, path, resolved)) {
        case InsideResult::Inside:
          break;
        case InsideResult::Outside:
          why = "outside the folder of " + textPath + " (" + resolved + "); fxtool asm --allow-outside allows it";
          return false;
        case InsideResult::Unresolved:
          why = resolved;
          return false;
      }
    }
    if (inputs) inputs->push_back(full.string());
    // stat, not the throwing filesystem calls: a loop of links or a name too
    // long is a reason to give, not an abort.
    if (!plainFile && stat(full.c_str(), &st) != 0) {
      why = errno == ENOENT ? "no such file" : std::strerror(errno);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      why = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
      return false;
    }
    return ReadText(full.string(), bytes, why, kMaxProjectFileBytes);
  };
}

// An assembly's errors as FILE:LINE:COLUMN: message (at most 100).
static void PrintAssemblyErrors(const std::string& textPath, const fxs::Assembly& assembly, const MessageSink& sink) {
  for (size_t i = 0; i < assembly.errors.size() && i < kMaxReportedErrors; ++i) {
    const fxs::Diagnostic& d = assembly.errors[i];
    Emit(sink, MessageKind::Error,
         textPath + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message);
  }
  if (assembly.errors.size() > kMaxReportedErrors)
    Emit(sink, MessageKind::Error,
         textPath + ": " + std::to_string(assembly.errors.size() - kMaxReportedErrors) + " more errors");
}

// Structure that assembles but means nothing, as FILE:LINE:COLUMN: warning: lines.
static void PrintAssemblyWarnings(const std::string& textPath, const fxs::Assembly& assembly, const MessageSink& sink) {
  for (const fxs::Diagnostic& d : assembly.warnings)
    Emit(sink, MessageKind::Warning,
         textPath + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": warning: " + d.message);
}

bool AssembleTextFile(std::string_view tool, const std::string& path, fxs::Assembly& assembly,
                      std::vector<std::string>* inputs, bool allowOutside, const MessageSink& sink) {
  if (inputs) inputs->push_back(path);
  std::string text, error;
  if (!ReadText(path, text, error)) {
    Emit(sink, MessageKind::Error, "fxtool " + std::string(tool) + ": " + error);
    return false;
  }
  assembly = fxs::Assemble(text, SourceFileReader(path, inputs, allowOutside));
  PrintAssemblyWarnings(path, assembly, sink);
  if (!assembly.Ok()) {
    PrintAssemblyErrors(path, assembly, sink);
    return false;
  }
  if (IsEmptyProject(assembly.bytes)) Emit(sink, MessageKind::Warning, path + ": warning: " + kEmptyProject);
  return true;
}

bool LoadProjectFile(std::string_view tool, const std::string& path, ProjectFile& project, ProblemLines lines,
                     const MessageSink& sink, std::vector<std::string>* inputs) {
  project = ProjectFile{};
  project.path = path;
  const auto fail = [&](const std::string& message) {
    Emit(sink, MessageKind::Error, "fxtool " + std::string(tool) + ": " + message);
    return false;
  };
  std::string error;
  std::vector<fxs::SourceOrigin> sources;
  if (fs::path(path).extension() == ".fxs") {
    fxs::Assembly assembly;
    if (!AssembleTextFile(tool, path, assembly, inputs, false, sink)) return false;
    project.bytes = std::move(assembly.bytes);
    project.fromText = true;
    sources = std::move(assembly.sources);
  } else {
    if (inputs) inputs->push_back(path);
    if (!ReadFile(path, project.bytes, error)) return fail(error);
    // The same rule as for a text: played, it shows and sounds nothing.
    if (IsEmptyProject(project.bytes)) Emit(sink, MessageKind::Warning, path + ": warning: " + kEmptyProject);
  }

  // An empty file is an empty stream, which plays nothing: a valid project.
  const uint8_t first = project.bytes.empty() ? uint8_t{kEnd} : project.bytes[0];
  if (first != kEnd && !Describe(first).Assigned()) {
    return fail("not a project: " + path + " begins with the byte " + HexByte(first) + ", which starts no command" +
                (LooksLikeText(project.bytes)
                     ? " (it reads as text; a project's text is assembled when its name ends in .fxs)"
                     : ""));
  }
  Validation check = ValidateProject(project.bytes);
  if (!check.Ok()) {
    const std::vector<Problem> errors = check.Errors();
    if (lines == ProblemLines::First) return fail(path + " is not a playable project: " + errors[0].ToString());
    for (const Problem& p : errors) Emit(sink, MessageKind::Error, path + ": " + p.ToString());
    return false;
  }
  // A text's warnings came with its assembly, at its lines.
  if (!project.fromText)
    for (const Problem& p : check.Warnings()) Emit(sink, MessageKind::Warning, path + ": warning: " + p.ToString());
  project.summary = std::move(check.summary);
  // Each shader's file, by its command; a binary project (or a source given in
  // the text itself) names none, and its shader is known by name.
  const fs::path folder = fs::path(path).parent_path();
  project.shaders.resize(project.summary.shaders.size());
  for (size_t i = 0; i < project.summary.shaders.size(); ++i) {
    for (const fxs::SourceOrigin& s : sources) {
      if (static_cast<int64_t>(s.commandOffset) != project.summary.shaders[i].offset) continue;
      project.shaders[i].line = s.line;
      project.shaders[i].column = s.column;
      if (s.path.empty()) continue;
      project.shaders[i].file = (fs::path(s.path).is_absolute() ? fs::path(s.path) : folder / s.path).string();
    }
  }
  return true;
}

}  // namespace fx::tools
