// fxtool check builds every ordinary shader on OpenGL, as the player will, and
// points at the HLSL line of what GL refuses.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/process.h"

namespace {

namespace fs = std::filesystem;

// Exit status and standard error of fxtool.
std::pair<int, std::string> FxtoolErrors(const std::string& arguments) {
  std::vector<std::string> argv = fx::tools::Words(arguments);
  argv.insert(argv.begin(), FXTOOL_PATH);
  const fx::tools::ProcessRun run = fx::tools::RunProcess(argv, fx::tools::Capture::Errors);
  return {run.status, run.output};
}

TEST(CheckBuild, ShaderThatTranslatesButGlRefusesIsReportedAtItsLine) {
  const fs::path dir = fs::temp_directory_path() / ("check_build_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Valid shader model 4.1: a comparison read of a cube array at mip 0, which GLSL
  // cannot express (no textureGrad or textureLod for samplerCubeArrayShadow).
  std::ofstream(dir / "shadow.hlsl", std::ios::binary)
      << "TextureCubeArray shadows : register(t0);\r\nSamplerComparisonState cmp : register(s0);\r\n"
         "float4 VS(uint i : SV_VertexID) : SV_Position { return float4(0, 0, 0, 1); }\r\n"
         "float4 PS(float4 p : SV_Position) : SV_Target0 {\r\n"
         "  return shadows.SampleCmpLevelZero(cmp, float4(normalize(p.xyz), 1), 0.5);\r\n}\r\n";
  std::ofstream(dir / "plain.hlsl", std::ios::binary)
      << "float4 VS(uint i : SV_VertexID) : SV_Position { return float4(0, 0, 0, 1); }\r\n"
         "float4 PS() : SV_Target0 { return 1; }\r\n";
  std::ofstream(dir / "show.fxs") << "ProjectStart\nFrameStart\nFrameEnd\nBlock sLib\n"
                                     "  ShaderDef plain source=@plain.hlsl\n  ShaderDef shadow source=@shadow.hlsl\n"
                                     "  Return\n";
  const std::string project = (dir / "show.fxp").string();
  ASSERT_EQ(FxtoolErrors("asm " + (dir / "show.fxs").string() + " -o " + project).first, 0);
  const auto [status, errors] = FxtoolErrors("check " + project);
  fs::remove_all(dir);
  EXPECT_EQ(status, 1);
  EXPECT_NE(errors.find("shader 1 \"shadow\" does not build on OpenGL (pixel stage PS):"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("\nshadow:4:"), std::string::npos) << errors;
  EXPECT_NE(errors.find("no matching function"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("\"plain\""), std::string::npos) << errors;
  EXPECT_EQ(errors.find("vertex stage"), std::string::npos) << errors;
}

}  // namespace
