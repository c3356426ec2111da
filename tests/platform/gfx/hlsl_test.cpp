// HLSL translation without a GL context: messages, register maps, packed sizes.
#include <gtest/gtest.h>

#include "platform/gfx/shader_code.h"

namespace fx::platform::gfx {
namespace {

// The source uses \r\n line endings and the undefined name sits on its sixth line, so the message
// must count each \r\n as one line break to report source:6.
TEST(HlslTranslation, ErrorsNameTheLineOfTheSourceGiven) {
  const char* source = "// line 1\r\nfloat4 VS() : SV_Position {\r\n  return 0;\r\n}\r\nfloat4 PS() : SV_Target {\r\n  return missing;\r\n}\r\n";
  // As with Direct3D's compiler, an error in any function fails both stages.
  for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel}) {
    ShaderCode code = TranslateHlsl(source, stage);
    EXPECT_FALSE(code.ok);
    EXPECT_NE(code.messages.find("source:6:"), std::string::npos) << code.messages;
    EXPECT_NE(code.messages.find("missing"), std::string::npos) << code.messages;
  }
  // A clean translation must also leave messages empty, not just set ok.
  ShaderCode clean = TranslateHlsl("float4 VS() : SV_Position {\n  return 0;\n}\n", ShaderStage::Vertex);
  EXPECT_TRUE(clean.ok) << clean.messages;
  EXPECT_TRUE(clean.messages.empty());
}

TEST(HlslTranslation, MissingEntryPointFails) {
  // Only VS is defined, so the pixel stage finds no PS entry point, and the failure must still
  // come with a message.
  ShaderCode code = TranslateHlsl("float4 VS() : SV_Position { return 0; }", ShaderStage::Pixel);
  EXPECT_FALSE(code.ok);
  EXPECT_FALSE(code.messages.empty());
}

TEST(HlslTranslation, RegisterMapPairsTexturesWithSamplersPerStage) {
  // Each stage reports only what its entry point reads: VS reads b2 and t4 through Load, while PS
  // reads b10 and samples three textures through three samplers, with color under two of them.
  const char* source = R"(
cbuffer A : register(b2) { float4 a; };
cbuffer B : register(b10) { float4 b; };
Texture2D color : register(t4); Texture2D depth : register(t1); TextureCube sky : register(t7);
SamplerState linearS : register(s0); SamplerState pointS : register(s3); SamplerComparisonState cmp : register(s12);
float4 VS(uint id : SV_VertexID) : SV_Position { return a + color.Load(int3(id, 0, 0)); }
float4 PS(float4 p : SV_Position) : SV_Target {
  return b + color.Sample(linearS, p.xy) + color.Sample(pointS, p.xy) + depth.SampleCmpLevelZero(cmp, p.xy, 0.5)
         + sky.Sample(linearS, p.xyz);
})";
  ShaderCode vs = TranslateHlsl(source, ShaderStage::Vertex);
  ASSERT_TRUE(vs.ok) << vs.messages;
  ASSERT_EQ(vs.constantBuffers.size(), 1u);
  EXPECT_EQ(vs.constantBuffers[0].slot, 2);
  // Vertex-stage bindings equal the HLSL slot, while pixel-stage ones are offset by
  // kConstantBindingStride, so the two stages' b registers never share a binding.
  EXPECT_EQ(vs.constantBuffers[0].glBinding, 2);
  ASSERT_EQ(vs.textures.size(), 1u);
  EXPECT_EQ(vs.textures[0].textureSlot, 4);
  EXPECT_EQ(vs.textures[0].samplerSlot, -1);  // Load needs no sampler
  EXPECT_EQ(vs.textures[0].unit, kTextureUnitBase[0]);

  ShaderCode ps = TranslateHlsl(source, ShaderStage::Pixel);
  ASSERT_TRUE(ps.ok) << ps.messages;
  ASSERT_EQ(ps.constantBuffers.size(), 1u);
  EXPECT_EQ(ps.constantBuffers[0].slot, 10);
  EXPECT_EQ(ps.constantBuffers[0].glBinding, kConstantBindingStride + 10);
  // Each distinct texture and sampler pair is one binding, so color with linearS and color with
  // pointS give two entries, and sky is a pair of its own though it shares linearS.
  struct Pair { int t, s; TextureKind kind; bool comparison; };
  const Pair want[] = {{4, 0, TextureKind::Tex2D, false}, {4, 3, TextureKind::Tex2D, false},
                       {1, 12, TextureKind::Tex2D, true}, {7, 0, TextureKind::Cube, false}};
  ASSERT_EQ(ps.textures.size(), std::size(want));
  // The order of ps.textures is not fixed, so each entry is looked up among all expected pairs.
  for (size_t i = 0; i < std::size(want); ++i) {
    const TextureBinding& got = ps.textures[i];
    bool found = false;
    for (const Pair& w : want)
      found |= got.textureSlot == w.t && got.samplerSlot == w.s && got.kind == w.kind && got.comparison == w.comparison;
    EXPECT_TRUE(found) << "t" << int(got.textureSlot) << " s" << int(got.samplerSlot);
    // Pixel textures take units from kTextureUnitBase[1] on, apart from the vertex ones.
    EXPECT_GE(got.unit, kTextureUnitBase[1]);
  }
}

struct PackCase {
  const char* name;
  const char* members;
  const char* use;  // an expression that reads every member
  uint32_t bytes;   // HLSL size of the block
};

class Packing : public ::testing::TestWithParam<PackCase> {};

TEST_P(Packing, DeclaredSizeFollowsHlslRules) {
  const PackCase& c = GetParam();
  // A buffer the entry point does not read is left out of constantBuffers, as the register-map
  // test shows, so the use expression must read every member.
  std::string source = std::string("cbuffer K : register(b1) {") + c.members + "};\n" +
                       "float4 PS() : SV_Target { return " + c.use + "; }\n";
  ShaderCode ps = TranslateHlsl(source, ShaderStage::Pixel);
  ASSERT_TRUE(ps.ok) << ps.messages;
  ASSERT_EQ(ps.constantBuffers.size(), 1u);
  // bytes ends at the last member and is not rounded up to a 16-byte register: the first case puts
  // a at 0, b at 4 to 15, c at 16 to 23 and d at 24, giving 28, not 32.
  EXPECT_EQ(ps.constantBuffers[0].bytes, c.bytes) << ps.glsl;
  // b1 in the pixel stage lands on binding 17, kConstantBindingStride plus the slot.
  EXPECT_NE(ps.glsl.find("std140, binding = 17) uniform ps_b1_cb"), std::string::npos) << ps.glsl;
}

// Array elements and matrix columns each start a 16-byte register, and a following member packs
// into the last one if it fits. With e[3], e[2] sits at 32 and t at 36, giving 40. A float3 still
// fits there (48), but a float4 starts at 48 (64). Both float3x3 layouts put t at 44, and the
// struct's q ends at 20, with t following it (24).
INSTANTIATE_TEST_SUITE_P(
    Cases, Packing,
    ::testing::Values(
        PackCase{"ScalarThenFloat3", "float a; float3 b; float2 c; float d;", "a + b.x + c.y + d", 28},
        PackCase{"ScalarAfterArray", "float e[3]; float t;", "e[2] + t", 40},
        PackCase{"ScalarAfterMatrix3", "float3x3 m; float t;", "m[2][2] + t", 48},
        PackCase{"Float3AfterArrayFillsTheRegister", "float e[3]; float3 t;", "e[2] + t.x", 48},
        PackCase{"Float4AfterArrayStartsNewRegister", "float e[3]; float4 t;", "e[2] + t.x", 64},
        PackCase{"ScalarAfterStruct", "struct S { float4 p; float q; } s; float t;", "s.q + t", 24},
        PackCase{"Matrix4ThenScalar", "float4x4 w; float t;", "w[3][3] + t", 68},
        PackCase{"RowMajorMatrix3", "row_major float3x3 m; float t;", "m[2][2] + t", 48}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fx::platform::gfx
