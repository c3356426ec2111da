#include "tools/live_build.h"

#include <chrono>

#include "gpu/shader_cache.h"
#include "tools/project_file.h"
#include "tools/shader_report.h"
#include "tools/translate_child.h"

namespace fx::tools {

LiveBuild BuildProject(const std::string& fxsPath, platform::gfx::GraphicsDevice& device, ShaderCache& shaders,
                       TranslationServer* server) {
  LiveBuild build;
  // Errors are kept for the screen; warnings and the lines that introduce a
  // shader's errors are not shown there.
  const MessageSink keep = [&build](MessageKind kind, const std::string& line) {
    if (kind == MessageKind::Error) build.errors.push_back(line);
  };
  ProjectFile project;
  if (!LoadProjectFile("live", fxsPath, project, ProblemLines::Every, keep, &build.files)) {
    if (build.errors.empty()) build.errors.push_back(fxsPath + ": the project does not build");
    return build;
  }
  // Every shader compiled as the first frame compiles it, through the cache, so
  // that its programs are ready when the project is swapped in.
  ShaderReport report(project, keep);
  // The texts the cache does not hold yet (libraries too, which the first
  // frame compiles) are translated in a child process, where a crash of the
  // compiler is one shader's failure, and go into the cache as they came out.
  const std::vector<std::string> texts = report.AssembledTexts(ShaderReport::Libraries::Too);
  std::vector<std::string> fresh;
  for (const std::string& text : texts)
    if (shaders.Find(text) == nullptr) fresh.push_back(text);
  if (!fresh.empty()) {
    const auto started = std::chrono::steady_clock::now();
    const std::vector<ChildTranslation> translations = server ? server->Translate(fresh, Stages::PixelAfterVertex)
                                                              : TranslateInChild(fresh, Stages::PixelAfterVertex);
    // The batch's time, shared among its texts, counts as their compile time.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() /
                      static_cast<double>(fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
      const CompiledText compiled = AsCompiled(translations[i]);
      shaders.Get(device, fresh[i], compiled.vertex, compiled.pixel, ms);
    }
  }
  report.CompileAll([&](const std::string& text) {
    std::vector<ShaderFailure> failures;
    const CompiledShader& c = shaders.Get(device, text, platform::gfx::TranslateHlsl);
    if (!c.vertexOk || !c.vertexShader)
      failures.push_back({platform::gfx::ShaderStage::Vertex, c.vertexMessages, c.vertexOk});
    if (!c.pixelOk || !c.pixelShader)
      failures.push_back({platform::gfx::ShaderStage::Pixel, c.pixelMessages, c.pixelOk});
    return failures;
  }, texts);
  if (build.errors.empty()) build.project = std::move(project.bytes);
  return build;
}

}  // namespace fx::tools
