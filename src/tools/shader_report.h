// Shader problems as the tools tell the author (the player stays silent):
// each shader that does not compile once, every compiler message at the HLSL
// file, line and column it points at (through the sources the shader
// includes), and every //include of a name that no shader declared before it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/gpu_state.h"
#include "platform/gfx/shader_code.h"
#include "tools/project_file.h"

namespace fx::tools {

class ShaderBuilder;

class ShaderReport {
 public:
  // Messages go to standard error as they come.
  explicit ShaderReport(const ProjectFile& project);

  // Reports every //include whose name matches no shader declared up to the
  // one that holds it; returns how many.
  int CheckIncludes();
  // Compiles both stages of every ordinary shader as the player's first frame
  // does (include-only shaders are libraries), reporting each that fails.
  // With a builder, the stages that translate are also built on OpenGL.
  void CompileAll(ShaderBuilder* builder = nullptr);
  // For the engine that plays this project: its compile failures come here.
  ShaderErrorSink Sink() { return {&ShaderReport::OnCompileFailed, this}; }

  int FailedShaders() const { return failedShaders_; }
  int BadIncludes() const { return badIncludes_; }
  int Problems() const { return failedShaders_ + badIncludes_; }

 private:
  struct Failure {
    platform::gfx::ShaderStage stage;
    std::string messages;
    bool translated = false;  // the translation went through and OpenGL refused it
  };
  static void OnCompileFailed(void* self, const Program& engine, int slot, const char* source,
                              platform::gfx::ShaderStage stage, std::string_view messages);
  const char* NameField(int shader) const;
  std::string_view Source(int shader) const;
  bool IncludeOnly(int shader) const;
  // The place an author looks for shader `shader`: its HLSL file, or its name.
  std::string Where(int shader) const;
  int FindDeclared(std::string_view name, int upTo) const;
  void Report(int shader, std::span<const Failure> failures);

  const ProjectFile& project_;
  std::vector<bool> reported_;
  int failedShaders_ = 0, badIncludes_ = 0;
};

}  // namespace fx::tools
