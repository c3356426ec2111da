// Builds translated shaders on an offscreen OpenGL device, as the player does at
// its first frame, so that a shader GL refuses is found before the show runs.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/device.h"
#include "platform/gfx/shader_code.h"
#include "tools/media.h"
#include "tools/shader_report.h"

namespace fx::tools {

class ShaderBuilder {
 public:
  ShaderBuilder();
  ~ShaderBuilder();

  // False, with the reason, when no OpenGL device can be had (no display).
  bool Start(std::string& error);
  // Empty when GL builds `code`, translated from `source`; otherwise GL's
  // messages as "source:LINE: text" lines of `source` where GL names a line.
  std::string Build(std::string_view source, const platform::gfx::ShaderCode& code);

 private:
  VirtualDisplay display_;
  std::unique_ptr<platform::gfx::GraphicsDevice> device_;
};

// For ShaderReport::CompileAll: both stages translated as the player translates
// them and, those that translate, built on OpenGL through the builder, started
// at the first that translates. When it cannot start, the report says so once
// and the shaders are only translated.
ShaderCompiler TranslateAndBuild(ShaderBuilder& builder, ShaderReport& report, const std::string& projectPath);

}  // namespace fx::tools
