// Shader problems as the tools tell the author (the player stays silent):
// each shader that does not compile once, every compiler message at the HLSL
// file, line and column it points at (through the sources the shader
// includes), and every //include of a name that no shader declared before it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/gpu_state.h"
#include "platform/gfx/shader_code.h"
#include "tools/project_file.h"

namespace fx::tools {

// What compiling one stage of an assembled text said, when it failed.
struct ShaderFailure {
  platform::gfx::ShaderStage stage;
  std::string messages;     // "source:LINE: text" lines of the assembled text, where the compiler names a line
  bool translated = false;  // the translation went through and OpenGL refused it
};
// Compiles both stages of an assembled text; the stages that failed.
using ShaderCompiler = std::function<std::vector<ShaderFailure>(const std::string& text)>;

class ShaderReport {
 public:
  // Messages go to the sink (standard error without one) as they come.
  explicit ShaderReport(const ProjectFile& project, MessageSink sink = {});

  // Reports every //include whose name matches no shader declared up to the
  // one that holds it; returns how many.
  int CheckIncludes();
  // Compiles every ordinary shader as the player's first frame does, with the
  // sources its directives name among the shaders declared so far
  // (include-only shaders are libraries), reporting each that fails.
  // texts: AssembledTexts(Libraries::Too), when the caller has them already.
  void CompileAll(const ShaderCompiler& compile, std::span<const std::string> texts = {});
  // The assembled text of every shader CompileAll compiles, in its order, or
  // of every shader (libraries too, as the player's first frame compiles them).
  enum class Libraries { Without, Too };
  std::vector<std::string> AssembledTexts(Libraries libraries = Libraries::Without) const;
  // A problem of the compile as a whole, told and counted as a failed shader.
  void AddProblem(const std::string& line);
  // For the engine that plays this project: its compile failures come here.
  ShaderErrorSink Sink() { return {&ShaderReport::OnCompileFailed, this}; }

  int FailedShaders() const { return failedShaders_; }
  int BadIncludes() const { return badIncludes_; }
  int Problems() const { return failedShaders_ + badIncludes_; }

 private:
  static void OnCompileFailed(void* self, const Program& engine, int slot, const char* source,
                              platform::gfx::ShaderStage stage, std::string_view messages);
  const char* NameField(int shader) const;
  std::string_view Source(int shader) const;
  bool IncludeOnly(int shader) const;
  // The place an author looks for shader `shader`: its HLSL file, or its name.
  std::string Where(int shader) const;
  // Where the project declares shader `shader`: its ShaderDef's source in the
  // .fxs text as FILE:LINE:COLUMN, or the shader's name in a binary project.
  std::string DeclaredAt(int shader) const;
  int FindDeclared(std::string_view name, int upTo) const;
  void Report(int shader, std::span<const ShaderFailure> failures);

  const ProjectFile& project_;
  MessageSink sink_;
  std::vector<bool> reported_;
  int failedShaders_ = 0, badIncludes_ = 0;
};

}  // namespace fx::tools
