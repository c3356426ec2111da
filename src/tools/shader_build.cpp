/*
 * Lazily opens a 16x16 offscreen OpenGL device on a virtual display and asks it to create each
 * translated shader, turning GL's refusals into messages at lines of the HLSL source.
 * TranslateAndBuild translates every assembled text of the report in one child-process batch up
 * front. It then returns a compiler closure that looks each text up in that batch, or translates
 * it in-process when the text is not there. The closure reports translation failures and crashes
 * per stage and builds each stage that translated on the device, starting the builder at the first
 * such stage.
 */
#include "tools/shader_build.h"

#include <memory>
#include <unordered_map>

#include "tools/translate_child.h"

namespace fx::tools {

using namespace platform::gfx;

ShaderBuilder::ShaderBuilder() = default;
ShaderBuilder::~ShaderBuilder() { device_.reset(); }  // before the display it draws on

bool ShaderBuilder::Start(std::string& error) {
  // Repeated calls keep the device made by the first successful one.
  if (device_) return true;
  if (!display_.Ensure(error)) return false;
  DeviceDesc desc;
  desc.kind = DeviceKind::OpenGL;
  desc.width = 16;
  desc.height = 16;
  desc.noVsync = true;
  device_ = CreateGraphicsDevice(desc, &error);
  return device_ != nullptr;
}

std::string ShaderBuilder::Build(std::string_view source, const ShaderCode& code) {
  // Requires a successful Start: device_ is null otherwise.
  if (device_->CreateShader(code)) return {};
  // Again with line directives, so that GL's messages name lines of the source.
  const ShaderCode lined = TranslateHlsl(source, code.stage, {}, true);
  // The first attempt's error is kept in case the lined translation fails or GL accepts it.
  std::string log = device_->error();
  if (lined.ok && !device_->CreateShader(lined)) log = device_->error();
  // Drops the device's "GLSL: " prefix so that only GL's own messages are mapped to source lines.
  if (log.rfind("GLSL: ", 0) == 0) log.erase(0, 6);
  std::string messages = GlslMessagesAtSourceLines(log);
  return messages.empty() ? "source: error: OpenGL refuses the translated shader\n" : messages;
}

ShaderCompiler TranslateAndBuild(ShaderBuilder& builder, ShaderReport& report, const std::string& projectPath) {
  // Every text translated at once in a child process, where a crash of the
  // compiler is one shader's problem.
  struct Batch {
    std::vector<std::string> texts;
    std::vector<ChildTranslation> translations;
    std::unordered_map<std::string_view, size_t> byText;
  };
  // Shared so that every copy of the returned std::function uses one batch; byText's keys are
  // views into batch->texts, which must not change after they are filled.
  auto batch = std::make_shared<Batch>();
  batch->texts = report.AssembledTexts();
  batch->translations = TranslateInChild(batch->texts, Stages::Both);
  // For a repeated text, emplace keeps the first index.
  for (size_t i = 0; i < batch->texts.size(); ++i) batch->byText.emplace(batch->texts[i], i);
  return [&builder, &report, projectPath, batch, started = false,
          building = true](const std::string& text) mutable -> std::vector<ShaderFailure> {
    std::vector<ShaderFailure> failures;
    const auto found = batch->byText.find(text);
    ChildTranslation here;
    if (found == batch->byText.end()) {  // not among the texts the report gave: translated here
      here.vertex = TranslateHlsl(text, ShaderStage::Vertex);
      here.pixel = TranslateHlsl(text, ShaderStage::Pixel);
    }
    const ChildTranslation& t = found == batch->byText.end() ? here : batch->translations[found->second];
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel}) {
      if (t.crashed && t.crashedStage == stage) {
        failures.push_back({stage, CrashMessages(t)});
        // After a crash the remaining stage of this text is not looked at.
        break;
      }
      const ShaderCode& code = stage == ShaderStage::Vertex ? t.vertex : t.pixel;
      if (!code.ok) {
        failures.push_back({stage, code.messages});
        // The other stage is still tried, so both stages' translation messages can be reported.
        continue;
      }
      if (building && !started) {
        started = true;
        std::string why;
        if (!builder.Start(why)) {
          report.AddProblem(projectPath + ": shaders cannot be built on OpenGL here: " + why);
          building = false;
        }
      }
      // Once Start has failed, every later stage is only translated, and the problem is told just
      // once.
      if (!building) continue;
      std::string built = builder.Build(text, code);
      if (!built.empty()) failures.push_back({stage, std::move(built), true});
    }
    return failures;
  };
}

}  // namespace fx::tools
