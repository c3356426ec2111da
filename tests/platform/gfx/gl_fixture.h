// One offscreen OpenGL device per test suite, with helpers to build targets,
// compile HLSL and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace fx::platform::gfx {

// Full-screen pass: two triangles from the vertex index, the corner table the
// project's grids use; uv = (0, 0) at the top-left.
inline constexpr const char* kQuadVs = R"(
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
VsOut VS(uint id : SV_VertexID) {
  static const float2 corners[6] = { float2(0,0), float2(1,0), float2(1,1), float2(0,0), float2(1,1), float2(0,1) };
  float2 c = corners[id % 6];
  VsOut o;
  o.pos = float4(c.x * 2 - 1, 1 - c.y * 2, 0.5, 1);
  o.uv = c;
  return o;
}
)";

// Handles for one texture and the views MakeTarget makes on it: colour targets get rtv and srv,
// depth targets get dsv and srv, and the unused view keeps its default value.
struct Target {
  TextureId texture;
  RenderTargetViewId rtv;
  ShaderViewId srv;
  DepthViewId dsv;  // set for depth targets
  // Bind uses these to size the viewport to the whole target.
  int width = 0, height = 0;
};

// All tests share the one static device, which SetUpTestSuite creates and TearDownTestSuite
// destroys; SetUp then resets the pipeline state on it before each test.
class GlTest : public ::testing::Test {
 protected:
  // A failed ASSERT here only returns from this static function, so SetUp asserts the device again
  // so that each test stops on its own.
  static void SetUpTestSuite() {
    std::string error;
    DeviceDesc desc;
    desc.kind = DeviceKind::OpenGL;
    desc.width = 64;
    desc.height = 32;
    device = CreateGraphicsDevice(desc, &error);
    ASSERT_NE(device, nullptr) << "no OpenGL 4.5 device (run under a display): " << error;
  }
  static void TearDownTestSuite() { device.reset(); }

  void SetUp() override {
    ASSERT_NE(device, nullptr);
    GraphicsDevice& d = *device;
    // Start every test from Direct3D's initial bindings.
    d.SetRenderTargets(0, nullptr, {});
    d.SetRasterState({});
    d.SetBlendState({}, nullptr, 0xFFFFFFFF);
    d.SetDepthState({}, 0);
    // Only the vertex and pixel stages are reset, and 16 view and sampler slots in each.
    for (ShaderStage s : {ShaderStage::Vertex, ShaderStage::Pixel}) {
      d.SetShader(s, {});
      for (int i = 0; i < kMaxConstantBuffers; ++i) d.SetConstantBuffer(s, i, {});
      for (int i = 0; i < 16; ++i) d.SetShaderView(s, i, {}), d.SetSampler(s, i, {});
    }
  }

  // Failures are non-fatal EXPECTs, so the test goes on with a null id; the messages carry the
  // translator output or the generated GLSL.
  static ShaderId Shader(const std::string& hlsl, ShaderStage stage) {
    ShaderCode code = TranslateHlsl(hlsl, stage);
    EXPECT_TRUE(code.ok) << code.messages;
    ShaderId id = device->CreateShader(code);
    EXPECT_TRUE(id) << device->error() << "\n" << code.glsl;
    return id;
  }

  // A colour target (mips 0 = one level here unless given) or a depth target.
  static Target MakeTarget(int w, int h, Format format, int mips = 1, bool cube = false) {
    Target t;
    t.width = w, t.height = h;
    TextureDesc desc{w, h, mips, 0, format, cube};
    t.texture = device->CreateTexture(desc);
    EXPECT_TRUE(t.texture) << device->error();
    // The depth texture's shader view spans one level from mip 0. Other formats get a
    // render-target view and a default shader view.
    if (format == Format::Depth32Float) {
      t.dsv = device->CreateDepthView(t.texture, {});
      t.srv = device->CreateShaderView(t.texture, {ViewDimension::Default, 0, 1});
    } else {
      t.rtv = device->CreateRenderTargetView(t.texture, {});
      t.srv = device->CreateShaderView(t.texture, {});
    }
    return t;
  }

  // A depth-only Target has no rtv, so it binds zero colour targets; the viewport covers the full
  // size with depth range 0 to 1.
  static void Bind(const Target& colour, DepthViewId depth = {}) {
    device->SetRenderTargets(colour.rtv ? 1 : 0, &colour.rtv, depth);
    device->SetViewport({0, 0, float(colour.width), float(colour.height), 0, 1});
  }

  // Unspecified channels are 0, so Clear(t, 1) gives (1, 0, 0, 0); only colour targets have an rtv
  // to clear.
  static void Clear(const Target& t, float r, float g = 0, float b = 0, float a = 0) {
    const float c[4] = {r, g, b, a};
    device->ClearRenderTarget(t.rtv, c);
  }

  // RGBA floats of one mip and slice, rows from the top.
  static std::vector<float> Read(TextureId texture, int mip = 0, int slice = 0) {
    // Each axis halves per mip and is clamped at 1: a 6x3 texture at mip 1 is 3x1 texels, and at
    // mip 2 it is 1x1.
    TextureDesc d = device->GetTextureDesc(texture);
    size_t texels = size_t(std::max(1, d.width >> mip)) * size_t(std::max(1, d.height >> mip));
    // Pre-filled with -1 so texels the read leaves unwritten stand out.
    std::vector<float> out(texels * 4, -1.0f);
    EXPECT_TRUE(device->ReadTexture(texture, mip, slice, ReadType::Float32, out.data(), out.size() * 4))
        << device->error();
    return out;
  }

  // Four floats of texel (x, y) in a row-major RGBA image; width must be that of the read mip, so
  // with width 2, (1, 0) is elements 4 to 7.
  static std::vector<float> Pixel(const std::vector<float>& image, int width, int x, int y) {
    return {image.begin() + (y * width + x) * 4, image.begin() + (y * width + x) * 4 + 4};
  }

  // One object shared by every fixture built on GlTest; each suite's setup replaces it.
  static inline std::unique_ptr<GraphicsDevice> device;
};

// The negated comparison makes a NaN component fail; on failure both vectors are printed whole.
inline ::testing::AssertionResult Near(const std::vector<float>& got, const std::vector<float>& want,
                                       float tolerance = 1e-3f) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "size " << got.size();
  for (size_t i = 0; i < got.size(); ++i)
    if (!(std::abs(got[i] - want[i]) <= tolerance)) {
      auto f = ::testing::AssertionFailure() << "component " << i << ": got (";
      for (float v : got) f << v << " ";
      f << ") want (";
      for (float v : want) f << v << " ";
      return f << ")";
    }
  return ::testing::AssertionSuccess();
}

}  // namespace fx::platform::gfx
