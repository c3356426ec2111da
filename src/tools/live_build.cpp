#include "tools/live_build.h"

#include "gpu/shader_cache.h"
#include "tools/project_file.h"
#include "tools/shader_report.h"
#include "tools/translate_child.h"

namespace fx::tools {

LiveBuild BuildProject(const std::string& fxsPath, platform::gfx::GraphicsDevice& device, ShaderCache& shaders) {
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
  // The texts the cache does not hold yet are translated in a child process,
  // where a crash of the compiler is one shader's problem; a text it crashed
  // on stays out of the cache (it is tried again at the next save).
  const std::vector<std::string> texts = report.AssembledTexts();
  std::vector<const CompiledShader*> held(texts.size());
  std::vector<std::string> fresh;
  std::vector<size_t> freshAt(texts.size());  // index in fresh of each text the cache lacks
  for (size_t i = 0; i < texts.size(); ++i) {
    held[i] = shaders.Find(texts[i]);
    if (held[i] != nullptr) continue;
    freshAt[i] = fresh.size();
    fresh.push_back(texts[i]);
  }
  const std::vector<ChildTranslation> translations =
      fresh.empty() ? std::vector<ChildTranslation>{} : TranslateInChild(fresh, Stages::PixelAfterVertex);
  size_t next = 0;  // CompileAll gives the texts in order
  report.CompileAll([&](const std::string& text) {
    std::vector<ShaderFailure> failures;
    const size_t i = next++;
    const ChildTranslation* t = held[i] == nullptr ? &translations[freshAt[i]] : nullptr;
    if (t != nullptr && t->crashed) {
      failures.push_back({t->crashedStage, CrashMessages(*t)});
      return failures;
    }
    const CompiledShader& c = held[i] != nullptr ? *held[i] : shaders.Get(device, text, t->vertex, t->pixel);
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
