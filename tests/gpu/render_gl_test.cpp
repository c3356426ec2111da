// Render commands on OpenGL (llvmpipe): streams built with the stream builder,
// run with RunFrame, checked by reading pixels back.
#include "platform/gfx/gl_api.h"
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gpu/render_fixture.h"
#include "gpu/screen.h"
#include "platform/gfx/gl_fixture.h"
#include "program/bytes.h"

namespace fx {
namespace {

using namespace platform::gfx;
using testing::RenderProject;

// The project's conventions: b1 starts with the grid size, b4 carries Ainfo, and
// each grid cell is two triangles from the vertex index and the corner table.
// Cells are inset by an eighth on each side, coloured by column and row.
constexpr const char* kCellShader = R"(
cbuffer ConstantBuffer1 : register(b1) { float gridX; float gridY; float shade; };
cbuffer ConstantBuffer4 : register(b4) { float4 Apos; float4 Ainfo; };
struct VsOut { float4 pos : SV_Position; float4 colour : COLOR0; };
VsOut VS(uint id : SV_VertexID) {
  static const float2 corners[6] = { float2(0,0), float2(1,0), float2(1,1), float2(0,0), float2(1,1), float2(0,1) };
  uint w = (uint)Ainfo.z;
  uint cell = id / 6;
  float2 cellPos = float2(cell % w, cell / w);
  float2 p = (cellPos + 0.125 + corners[id % 6] * 0.75) / Ainfo.zw;
  VsOut o;
  o.pos = float4(p.x * 2 - 1, 1 - p.y * 2, 0.5, 1);
  o.colour = float4(cellPos / max(float2(gridX, gridY) - 1, 1), shade / 100, 1);
  return o;
}
float4 PS(VsOut i) : SV_Target0 { return i.colour; }
)";

// The device tests' full-screen pass (a 1 x 1 grid over the whole target), with t0 read through s0.
const std::string kQuadVs = std::string(platform::gfx::kQuadVs) + R"(
Texture2D source : register(t0);
SamplerState sourceSampler : register(s0);
)";
const std::string kShowShader = std::string(kQuadVs) +
                                "float4 PS(VsOut i) : SV_Target0 { return source.Sample(sourceSampler, i.uv); }";
// Inverts the left half of the copy of the current target.
const std::string kInvertLeftShader = std::string(kQuadVs) + R"(
float4 PS(VsOut i) : SV_Target0 {
  float4 c = source.Sample(sourceSampler, i.uv);
  return i.uv.x < 0.5 ? float4(1 - c.rgb, 1) : c;
})";
const std::string kRedShader = std::string(kQuadVs) + "float4 PS(VsOut i) : SV_Target0 { return float4(1, 0, 0, 1); }";

class RenderGl : public ::testing::Test {
 protected:
  static std::unique_ptr<RenderProject> Start(int width, int height) {
    auto p = std::make_unique<RenderProject>(DeviceKind::OpenGL, width, height);
    EXPECT_TRUE(p->started) << "no OpenGL device: run under a display";
    if (!p->started) return p;
    // Every GL error is reported here as it happens, also those the device's own
    // checks would clear afterwards.
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(
        [](GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void*) {
          if (type == GL_DEBUG_TYPE_ERROR) glErrors.push_back(message);
        },
        nullptr);
    glErrors.clear();
    return p;
  }
  static void RunChecked(RenderProject& p) {
    p.Run();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(glErrors, std::vector<std::string>{});
    glErrors.clear();
  }
  static inline std::vector<std::string> glErrors;
  static std::vector<float> ReadFloats(RenderProject& p, TextureId texture, int mip = 0, int slice = 0) {
    const TextureDesc d = p.Device().GetTextureDesc(texture);
    std::vector<float> out(size_t(std::max(1, d.width >> mip)) * std::max(1, d.height >> mip) * 4);
    EXPECT_TRUE(p.Device().ReadTexture(texture, mip, slice, ReadType::Float32, out.data(), out.size() * 4));
    return out;
  }
  static std::vector<uint8_t> ReadBytes(RenderProject& p, TextureId texture) {
    const TextureDesc d = p.Device().GetTextureDesc(texture);
    std::vector<uint8_t> out(size_t(d.width) * d.height * 4);
    EXPECT_TRUE(p.Device().ReadTexture(texture, 0, 0, ReadType::UInt8, out.data(), out.size()));
    return out;
  }
  // Every texel of an RGBA float image equals the colour.
  static ::testing::AssertionResult AllTexels(const std::vector<float>& image, std::vector<float> colour) {
    for (size_t i = 0; i < image.size(); i += 4)
      if (!std::equal(colour.begin(), colour.end(), image.begin() + i))
        return ::testing::AssertionFailure() << "texel " << i / 4 << " is (" << image[i] << ", " << image[i + 1]
                                             << ", " << image[i + 2] << ", " << image[i + 3] << ")";
    return ::testing::AssertionSuccess();
  }
  static std::vector<int> Pixel(const std::vector<uint8_t>& image, int width, int x, int y) {
    const uint8_t* p = image.data() + (size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

TEST_F(RenderGl, ClearAfterSelectingMipOneClearsOnlyMipOneToTheExactColour) {
  auto p = Start(64, 64);
  ASSERT_TRUE(p->started);
  p->Load(StreamBuilder()
              .Add("ProjectStart")
              .Add("TargetDef", {{"sizeCode", 5}, {"formatCode", 3}})
              .Add("FrameStart")
              .Add("TargetSelect", {{"target", 0}})
              .Add("Clear", {{"colour", 1}, {"blue", 255}, {"alpha", 255}})
              .Add("TargetSelect", {{"target", 0}, {"mip", 1}})
              .Add("Clear", {{"colour", 1}, {"depth", 1}, {"red", 255}, {"green", 128}, {"alpha", 255}}));
  RunChecked(*p);
  const TextureId colour = p->Target(0).colourTexture;
  const std::vector<float> mip1 = ReadFloats(*p, colour, 1);
  ASSERT_EQ(mip1.size(), 512u * 512 * 4);
  EXPECT_TRUE(AllTexels(mip1, {1.0f, 0.5019608f, 0.0f, 1.0f}));
  EXPECT_TRUE(AllTexels(ReadFloats(*p, colour, 0), {0, 0, 1, 1}));
  const std::vector<float> mip2 = ReadFloats(*p, colour, 2);
  EXPECT_NE(std::vector<float>(mip2.begin(), mip2.begin() + 4), (std::vector<float>{1.0f, 0.5019608f, 0.0f, 1.0f}));
  EXPECT_TRUE(AllTexels(ReadFloats(*p, p->Target(0).depthTexture, 1), {1, 0, 0, 1}));
}

TEST_F(RenderGl, CubeTargetFilledInOneDrawOfSixOutputsAndClearTouchesFaceZero) {
  auto p = Start(32, 32);
  ASSERT_TRUE(p->started);
  std::string six = std::string(kQuadVs) + "struct Faces {";
  for (int k = 0; k < 6; ++k) six += " float4 f" + std::to_string(k) + " : SV_Target" + std::to_string(k) + ";";
  six += " };\nFaces PS(VsOut i) { Faces o;";
  for (int k = 0; k < 6; ++k)
    six += " o.f" + std::to_string(k) + " = float4(" + std::to_string(k) + " / 8.0, 1 - " + std::to_string(k) +
           " / 8.0, 0.25, 1);";
  six += " return o; }";
  p->Load(StreamBuilder()
              .Add("ProjectStart")
              .Add("TargetDef", {{"sizeCode", 0}, {"formatCode", 2}, {"cube", 1}})
              .Add("ShaderDef", {{"source", six}})
              .Add("FrameStart")
              .Add("TargetSelect", {{"target", 0}})
              .Add("DepthMode", {{"depth", 0}})
              .Add("DrawPass", {{"gridWidth", 1}, {"gridHeight", 1}})
              .Add("Clear", {{"colour", 1}, {"red", 255}, {"alpha", 255}}));
  RunChecked(*p);
  ASSERT_TRUE(p->Slot(0).Complete());
  const TextureId cube = p->Target(0).colourTexture;
  EXPECT_TRUE(AllTexels(ReadFloats(*p, cube, 0, 0), {1, 0, 0, 1}));
  for (int k = 1; k < 6; ++k) EXPECT_TRUE(AllTexels(ReadFloats(*p, cube, 0, k), {k / 8.0f, 1 - k / 8.0f, 0.25f, 1})) << k;
}

// A target cleared and drawn into with a grid of cells, shown on the screen by a
// full-screen pass that reads it, then a pass that reads a copy of the screen.
TEST_F(RenderGl, TinyProjectDrawsAGridIntoATargetAndShowsItOnTheScreen) {
  auto p = Start(64, 64);
  ASSERT_TRUE(p->started);
  p->Load(StreamBuilder()
              .Add("ProjectStart")
              .Add("TargetDef", {{"name", "cells"}, {"sizeCode", 0}})
              .Add("ShaderDef", {{"name", "cells"}, {"source", kCellShader}})
              .Add("ShaderDef", {{"name", "show"}, {"source", kShowShader}})
              .Add("ShaderDef", {{"name", "invert"}, {"source", kInvertLeftShader}})
              .Add("FrameStart")
              .Add("TargetSelect", {{"target", 0}})
              .Add("Clear", {{"colour", 1}, {"depth", 1}, {"red", 255}, {"green", 128}, {"alpha", 255}})
              .Add("DepthMode", {{"depth", 1}})
              .Add("DrawPass", {{"shader", 0}, {"gridWidth", 4}, {"gridHeight", 4}, {"params", {50}}})
              .Add("ScreenSelect")
              .Add("DepthMode", {{"depth", 0}})
              .Add("DrawPass", {{"shader", 1}, {"gridWidth", 1}, {"gridHeight", 1}})
              .Add("TextureBind", {{"target", 0}, {"filter", 1}})
              .Add("DrawPass", {{"shader", 2}, {"copy", 1}, {"gridWidth", 1}, {"gridHeight", 1}}));
  for (int frame = 0; frame < 2; ++frame) {
    RunChecked(*p);
    const std::vector<uint8_t> screen = ReadBytes(*p, p->Device().BackBuffer());
    // Screen pixel (x, y) shows target texel (x / 2, y / 2); cells are 8 texels with a 1-texel margin.
    struct Probe {
      int x, y;
      std::vector<int> rgba;
    };
    const Probe probes[] = {
        {0, 0, {0, 127, 255, 255}},      // margin, cleared orange, inverted
        {62, 62, {255, 128, 0, 255}},    // margin of the last cell
        {24, 40, {170, 85, 127, 255}},   // column 1, row 2, inverted
        {56, 8, {255, 0, 128, 255}},     // column 3, row 0
        {40, 56, {170, 255, 128, 255}},  // column 2, row 3
    };
    for (const Probe& probe : probes) {
      const std::vector<int> got = Pixel(screen, 64, probe.x, probe.y);
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], probe.rgba[c], 1) << "frame " << frame << " pixel " << probe.x << ", " << probe.y;
    }
  }
}

// Faults no project of the carried kind makes: each runs without a GL error and
// with a defined result.
TEST_F(RenderGl, FaultsDrawNothingOrACoarseGridAndRaiseNoGlError) {
  auto p = Start(32, 32);
  ASSERT_TRUE(p->started);
  const FieldList unitObjectFarAway = {{"posZ", 29000}, {"scaleX", 1000}, {"scaleY", 1000}, {"scaleZ", 1000}};
  StreamBuilder b;
  b.Add("ProjectStart")
      .Add("TargetDef", {{"sizeCode", 0}})
      .Add("ShaderDef", {{"source", kRedShader}})
      .Add("ShaderDef", {{"source", kCellShader}})
      .Add("FrameStart")
      .Add("Camera", {{"useDefault", 1}})
      .Add("DepthMode", {{"depth", 0}})
      .Add("Clear", {{"colour", 1}, {"blue", 255}, {"alpha", 255}})
      .Add("GridDensity", {{"density", 0}})
      .Add("DrawPass", {{"gridWidth", 4}, {"gridHeight", 4}})  // empty grid: nothing drawn
      .Add("MaterialUse", {{"material", 9}})                    // before any MaterialDef: zeros
      .Add("GridDensity", {{"density", 1}})
      .Add("DrawPass", {{"gridWidth", 26755}, {"gridHeight", 26755}})  // more vertices than 32 bits count
      .Add("DrawPass", {{"gridWidth", 18919}, {"gridHeight", 18919}})  // more than a signed 32-bit count
      .Add("TargetSelect", {{"target", 0}})
      .Add("Clear", {{"colour", 1}})
      // A level far beyond 31 (refused at load) shifts the grid to nothing, then raises it to 2 x 2.
      .Add("DrawPass", {{"shader", 1}, {"gridWidth", 64}, {"gridHeight", 64}, {"params", {100}}});
  const int64_t pass = b.LastOffset();
  b.Add("ObjectTransform", unitObjectFarAway)
      .Add("GridLod", {{"lodMax", 255}, {"scale", 100}});
  const Validation v = ValidateProject(b.Bytes());
  ASSERT_EQ(v.problems.size(), 3u);
  EXPECT_NE(v.problems[0].message.find("lodMax is 255"), std::string::npos);
  EXPECT_NE(v.problems[1].message.find("draws nothing"), std::string::npos);  // the two huge grids: warned of
  EXPECT_NE(v.problems[2].message.find("draws nothing"), std::string::npos);
  EXPECT_TRUE(v.problems[1].warning && v.problems[2].warning);
  p->LoadUnchecked(b);
  RunChecked(*p);

  EXPECT_TRUE(AllTexels(ReadFloats(*p, p->Device().BackBuffer()), {0, 0, 1, 1}));
  const std::vector<uint8_t> target = ReadBytes(*p, p->Target(0).colourTexture);
  // Four cells of 16 texels with 2-texel margins.
  EXPECT_EQ(Pixel(target, 32, 1, 1), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(Pixel(target, 32, 8, 8)[3], 255);
  EXPECT_EQ(Pixel(target, 32, 8, 8)[2], 255);
  EXPECT_EQ(Pixel(target, 32, 16, 16), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(Pixel(target, 32, 24, 24)[3], 255);
  EXPECT_EQ(ReadS32(p->engine.ProjectStart() + pass, 41), 2);
  EXPECT_EQ(ReadS32(p->engine.ProjectStart() + pass, 45), 2);
}

// A depth-only pass (pixel-shader mode 1) fills a target's depth, which the next
// pass samples through the comparison sampler (filter code 3); a draw with an
// empty target list writes no colour.
TEST_F(RenderGl, DepthOnlyPassSampledWithTheComparisonSampler) {
  auto p = Start(32, 32);
  ASSERT_TRUE(p->started);
  const std::string compare = std::string(kQuadVs) + R"(
Texture2D depthMap : register(t1);
SamplerComparisonState shadow : register(s1);
float4 PS(VsOut i) : SV_Target0 {
  float lit = depthMap.SampleCmpLevelZero(shadow, i.uv, i.uv.x < 0.5 ? 0.25 : 0.75);
  return float4(lit, lit, lit, 1);
})";
  p->Load(StreamBuilder()
              .Add("ProjectStart")
              .Add("TargetDef", {{"sizeCode", 0}})
              .Add("ShaderDef", {{"source", kRedShader}})
              .Add("ShaderDef", {{"source", compare}})
              .Add("FrameStart")
              .Add("TargetSelect", {{"target", 0}})
              .Add("Clear", {{"colour", 1}, {"depth", 1}})
              .Add("DepthMode", {{"depth", 1}})
              .Add("DrawPass", {{"gridWidth", 1}, {"gridHeight", 1}})
              .Add("PassOptions", {{"pixelShaderMode", 1}})
              .Add("TargetList")
              .Add("TargetListSelect")
              .Add("DrawPass", {{"gridWidth", 1}, {"gridHeight", 1}})
              .Add("ScreenSelect")
              .Add("DepthMode", {{"depth", 0}})
              .Add("DrawPass", {{"shader", 1}, {"gridWidth", 1}, {"gridHeight", 1}})
              .Add("PassOptions")  // mode 1 lasts until changed (or a Call)
              .Add("TextureBind", {{"register", 1}, {"target", 0}, {"filter", 3}, {"source", 1}}));
  RunChecked(*p);
  // Depth 0.5 was written, no colour: the target keeps its cleared colour.
  EXPECT_TRUE(AllTexels(ReadFloats(*p, p->Target(0).depthTexture), {0.5f, 0, 0, 1}));
  EXPECT_TRUE(AllTexels(ReadFloats(*p, p->Target(0).colourTexture), {0, 0, 0, 0}));
  const std::vector<uint8_t> screen = ReadBytes(*p, p->Device().BackBuffer());
  EXPECT_EQ(Pixel(screen, 32, 4, 16), (std::vector<int>{255, 255, 255, 255}));  // 0.25 < 0.5
  EXPECT_EQ(Pixel(screen, 32, 28, 16), (std::vector<int>{0, 0, 0, 255}));       // 0.75 is not
}

// The copy pool costs nothing until a pass asks for a copy: start-up makes none,
// a binding without a copy makes the entry cleared (every mip reads zeros), and a
// snapshot makes and fills the colour and depth copies of the current target only.
TEST_F(RenderGl, CopyPoolEntriesAreMadeOnFirstUseClearedAndOnlyThose) {
  auto p = Start(64, 32);
  ASSERT_TRUE(p->started);
  const CopyPool& pool = p->engine.gpu.copies;
  const auto made = [&] {
    std::vector<int> out;
    for (int i = 0; i < kFormatCodes * kSizeCodes; ++i)
      if (pool.colourCopies[i] || pool.colourCopyViews[i]) out.push_back(i);
    for (int i = 0; i < kSizeCodes; ++i)
      if (pool.depthCopies[i] || pool.depthCopyViews[i]) out.push_back(100 + i);
    return out;
  };
  EXPECT_EQ(made(), std::vector<int>{});
  p->Load(StreamBuilder()
              .Add("ProjectStart")
              .Add("TargetDef", {{"sizeCode", 0}, {"formatCode", 2}})
              .Add("ShaderDef", {{"source", kRedShader}})
              .Add("FrameStart")
              .Add("TargetSelect", {{"target", 0}})
              .Add("Clear", {{"colour", 1}, {"depth", 1}, {"green", 255}, {"alpha", 255}})
              .Add("PassOptions", {{"copyMode", 1}})
              .Add("TextureBind", {{"register", 2}, {"source", 2}})
              .Add("PassOptions", {{"copyMode", 0}})
              .Add("ScreenSelect")
              .Add("Clear", {{"colour", 1}, {"depth", 1}, {"red", 255}, {"blue", 255}, {"alpha", 255}})
              .Add("DrawPass", {{"shader", 0}, {"copy", 1}, {"gridWidth", 1}, {"gridHeight", 1}}));
  RunChecked(*p);
  // Colour copy 20 (format 2, size 0) was bound and never written: 32 x 32 with six
  // levels of zeros. The pass on the screen made copies 7 of the back buffer and the main depth.
  const TextureDesc d = p->Device().GetTextureDesc(pool.colourCopies[20]);
  EXPECT_EQ(d, (TextureDesc{32, 32, 6, 1, Format::Rgba16Float, false}));
  for (int mip = 0; mip < 6; ++mip) EXPECT_TRUE(AllTexels(ReadFloats(*p, pool.colourCopies[20], mip), {0, 0, 0, 0}));
  EXPECT_EQ(made(), (std::vector<int>{7, 20, 107}));
  EXPECT_EQ(p->Device().GetTextureDesc(pool.depthCopies[7]), (TextureDesc{64, 32, 1, 1, Format::Depth32Float, false}));
  EXPECT_TRUE(AllTexels(ReadFloats(*p, pool.colourCopies[7]), {1, 0, 1, 1}));  // the screen before the pass
  EXPECT_TRUE(AllTexels(ReadFloats(*p, pool.depthCopies[7]), {1, 0, 0, 1}));   // depth 1 from the clear
}

// A target's depth texture that draws without the depth test leave alone is made
// only when a draw tests against it, and then reads as a new texture does: zero.
// A pass at depth 0.5 therefore fails the test against it (less than 0) and the
// colour of the first pass stays; a level never drawn into reads zero too.
TEST_F(RenderGl, ADepthOutputFirstUsedLateReadsAsClearedToZero) {
  auto p = Start(32, 32);
  ASSERT_TRUE(p->started);
  const std::string green = std::string(kQuadVs) + "float4 PS(VsOut i) : SV_Target0 { return float4(0, 1, 0, 1); }";
  p->Load(StreamBuilder()
              .Add("ProjectStart")
              .Add("TargetDef", {{"sizeCode", 0}, {"formatCode", 3}})
              .Add("ShaderDef", {{"source", kRedShader}})
              .Add("ShaderDef", {{"source", green}})
              .Add("FrameStart")
              .Add("TargetSelect", {{"target", 0}})
              .Add("DepthMode", {{"depth", 0}})
              .Add("DrawPass", {{"shader", 0}, {"gridWidth", 1}, {"gridHeight", 1}})
              .Add("DepthMode", {{"depth", 1}})
              .Add("DrawPass", {{"shader", 1}, {"gridWidth", 1}, {"gridHeight", 1}}));
  RunChecked(*p);
  EXPECT_TRUE(AllTexels(ReadFloats(*p, p->Target(0).colourTexture), {1, 0, 0, 1}));
  EXPECT_TRUE(AllTexels(ReadFloats(*p, p->Target(0).colourTexture, 3), {0, 0, 0, 0}));
  EXPECT_TRUE(AllTexels(ReadFloats(*p, p->Target(0).depthTexture), {0, 0, 0, 1}));
}

// What the GL device sent that changed nothing: a state call that set what its
// target already held, an upload of the bytes its buffer already held, an upload
// that a later one replaced before any draw read it. Counted from call `from` on;
// the calls before it only establish what GL holds.
struct Waste {
  int stateCalls = 0, sameUploads = 0, overwrittenUploads = 0, uploads = 0, draws = 0;
};
Waste FindWaste(const std::vector<GlCall>& log, size_t from) {
  Waste w;
  std::map<std::pair<std::string, uint32_t>, uint64_t> held;
  std::set<uint32_t> unread;  // buffers uploaded since the last draw
  for (size_t i = 0; i < log.size(); ++i) {
    const GlCall& c = log[i];
    const std::string f = c.function;
    const bool counted = i >= from;
    if (f.starts_with("glDraw")) {
      unread.clear();
      w.draws += counted;
      continue;
    }
    if (f == "glClearNamedFramebufferfv" || f == "glCopyImageSubData") continue;  // actions, not state
    const auto key = std::make_pair(f, c.target);
    const auto was = held.find(key);
    const bool same = was != held.end() && was->second == c.value;
    if (f == "glNamedBufferSubData") {
      w.uploads += counted;
      if (counted && same) ++w.sameUploads;
      if (counted && !same && unread.count(c.target)) ++w.overwrittenUploads;
      unread.insert(c.target);
    } else if (counted && same) {
      ++w.stateCalls;
    }
    held[key] = c.value;
  }
  return w;
}

TEST(GlCallWaste, TheCheckFindsEachKindOfWaste) {
  const std::vector<GlCall> log = {
      {"glDepthMask", 0, 1},          {"glDepthMask", 0, 1},           // unchanged state
      {"glNamedBufferSubData", 5, 9}, {"glNamedBufferSubData", 5, 8},  // the first is overwritten
      {"glDrawArraysInstancedBaseInstance", 0, 6},
      {"glNamedBufferSubData", 5, 8},  // the bytes the buffer holds
  };
  const Waste w = FindWaste(log, 0);
  EXPECT_EQ(w.stateCalls, 1);
  EXPECT_EQ(w.overwrittenUploads, 1);
  EXPECT_EQ(w.sameUploads, 1);
}

// A frame shaped like the show's: a shadow pass through a block called with the
// depth camera, the same block into a list of two screen-sized targets, materials
// and object transforms per pass, culling, depth and blend modes, clears, a pass
// that copies its target, full-screen passes on a half-size target and the screen.
// From the third frame on the device sends nothing that changes nothing.
TEST_F(RenderGl, AShowLikeFrameSequenceSendsNoCallThatChangesNothing) {
  const std::string lit = std::string(R"(
cbuffer ConstantBuffer : register(b0) { float4x4 View; float4x4 iView; float4x4 Proj; float4 AR; float4 time; };
cbuffer ConstantBuffer1 : register(b1) { float gridX; float gridY; float size; };
cbuffer ConstantBuffer2 : register(b2) { float albedoR; float albedoG; float albedoB; };
cbuffer ConstantBuffer4 : register(b4) { float4 Apos; float4 Ainfo; };
cbuffer ConstantBuffer5 : register(b5) { float4x4 modelMat; };
float4 VS(uint id : SV_VertexID) : SV_Position {
  float2 c = float2(id % 3 == 1, id % 3 == 2) * size / 100;
  float4 p = mul(float4(c, 0, 1), modelMat);
  float4 v = mul(p, View) * 1e-6 + Ainfo * 1e-6 + gridX * 1e-6 + AR * 1e-6 + time * 1e-9;
  return float4(p.xy + v.xy, 0.5, 1);
}
float4 PS(float4 pos : SV_Position) : SV_Target0 { return float4(albedoR, albedoG, albedoB, 100) / 100; }
)");
  const std::string post = std::string(kQuadVs) + R"(
Texture2D depthCopy : register(t1);
SamplerState depthSampler : register(s1);
float4 PS(VsOut i) : SV_Target0 {
  return source.Sample(sourceSampler, i.uv) * 0.5 + depthCopy.Sample(depthSampler, i.uv).r * 0.25;
})";
  std::vector<GlCall> log;
  RenderProject p(DeviceKind::Recording);  // replaced below by a GL device that logs
  ASSERT_EQ(StartRenderDevice(p.engine, DeviceDesc{.kind = DeviceKind::OpenGL, .width = 64, .height = 32,
                                                   .glCallLog = &log}),
            0);
  const auto object = [](StreamBuilder& b, int material, int cull, int x) {
    b.Add("DrawPass", {{"shader", 0}, {"gridWidth", 2}, {"gridHeight", 2}, {"params", {60}}})
        .Add("MaterialUse", {{"material", material}})
        .Add("CullMode", {{"cull", cull}})
        .Add("ObjectTransform", {{"posX", x}, {"scaleX", 1000}, {"scaleY", 1000}, {"scaleZ", 1000}});
  };
  StreamBuilder b;
  b.Add("ProjectStart")
      .Add("TargetDef", {{"name", "shadow"}, {"sizeCode", 1}})
      .Add("TargetDef", {{"name", "albedo"}, {"sizeCode", 7}, {"formatCode", 2}})
      .Add("TargetDef", {{"name", "normals"}, {"sizeCode", 7}, {"formatCode", 2}})
      .Add("TargetDef", {{"name", "half"}, {"sizeCode", 8}, {"formatCode", 2}})
      .Add("ShaderDef", {{"name", "lit"}, {"source", lit}})
      .Add("ShaderDef", {{"name", "post"}, {"source", post}})
      .Add("FrameStart")
      .Add("Camera", {{"useDefault", 1}})
      .Add("Camera", {{"rotX", 60}, {"posZ", -300}, {"depth", 1}})
      .Add("TargetSelect", {{"target", 0}})
      .Add("Clear", {{"depth", 1}})
      .Add("DepthMode", {{"depth", 1}})
      .Add("GridDensity", {{"density", 1}})
      .Add("Call", {{"block", 0}, {"depthCamera", 1}})
      .Add("TargetList", {{"name", "gbuffer"}})
      .Add("TargetListAdd", {{"target", 1}})
      .Add("TargetListAdd", {{"target", 2}})
      .Add("TargetSelect", {{"target", 2}})
      .Add("Clear", {{"colour", 1}})
      .Add("TargetSelect", {{"target", 1}})
      .Add("Clear", {{"colour", 1}, {"depth", 1}, {"blue", 40}})
      .Add("TargetListSelect")
      .Add("Camera", {{"posZ", -200}, {"lens", 50}})
      .Add("GridDensity", {{"density", 2}})
      .Add("Call", {{"block", 0}})
      .Add("TargetSelect", {{"target", 3}})
      .Add("DepthMode", {{"depth", 0}})
      .Add("DrawPass", {{"shader", 1}, {"gridWidth", 1}, {"gridHeight", 1}})
      .Add("TextureBind", {{"target", 1}})
      .Add("DrawPass", {{"shader", 1}, {"copy", 1}, {"gridWidth", 1}, {"gridHeight", 1}})
      .Add("ScreenSelect")
      .Add("BlendMode", {{"mode", 1}})
      .Add("DrawPass", {{"shader", 1}, {"gridWidth", 1}, {"gridHeight", 1}})
      .Add("TextureBind", {{"target", 3}})
      .Add("BlendMode", {{"mode", 0}})
      .Add("FrameEnd");
  b.Add("Block", {{"name", "MAIN"}})
      .Add("MaterialDef", {{"name", "rubber"}, {"params", {10, 12, 12, 57, 100}}})
      .Add("MaterialDef", {{"name", "metal"}, {"params", {100, 90, 80, 0, 100, 100}}});
  object(b, 0, 2, 100);
  object(b, 1, 0, -300);
  object(b, 0, 2, 400);  // the same material, culling and transform as the first but at another place
  b.Add("Return");
  p.Load(b);
  size_t steady = 0;
  for (int frame = 0; frame < 5; ++frame) {
    if (frame == 2) steady = log.size();
    p.engine.timeline.nowMs = 16.0 * frame;
    RunChecked(p);
    ClearMainDepth(p.engine);
  }
  const Waste w = FindWaste(log, steady);
  EXPECT_EQ(w.stateCalls, 0);
  EXPECT_EQ(w.sameUploads, 0);
  EXPECT_EQ(w.overwrittenUploads, 0);
  // The frames did draw and upload: 9 draws each, with their constants.
  EXPECT_EQ(w.draws, 3 * 9);
  EXPECT_GE(w.uploads, 3 * 9);
}

}  // namespace
}  // namespace fx
