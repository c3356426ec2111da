// Direct3D conventions on the OpenGL device, rendered with the system's GL and read back.
#include <cmath>
#include <cstring>

#include "gl_fixture.h"

namespace fx::platform::gfx {
namespace {

constexpr ShaderStage kVs = ShaderStage::Vertex;
constexpr ShaderStage kPs = ShaderStage::Pixel;

// Draws one triangle given in clip space through b0 (three float4 corners).
constexpr const char* kTriangleVs = R"(
cbuffer Corners : register(b0) { float4 corner[3]; };
float4 VS(uint id : SV_VertexID) : SV_Position { return corner[id]; }
)";

using Convention = GlTest;

TEST_F(Convention, ClipYUpIsRowZeroAndPixelCentresAreAtHalf) {
  // A quad over the upper half of clip space writes SV_Position.xy.
  Target t = MakeTarget(4, 4, Format::Rgba32Float);
  // The shader writes SV_Position, so pixel (0, 0) must read (0.5, 0.5, 0.5) and pixel (3, 1) must
  // read (3.5, 1.5, 0.5), where z equals clip z 0.5 because w is 1.
  ShaderId vs = Shader(R"(
float4 VS(uint id : SV_VertexID) : SV_Position {
  static const float2 c[6] = { float2(-1,1), float2(1,1), float2(1,0), float2(-1,1), float2(1,0), float2(-1,0) };
  return float4(c[id], 0.5, 1);
})", kVs);
  ShaderId ps = Shader("float4 PS(float4 p : SV_Position) : SV_Target { return float4(p.xyz, 1); }", kPs);
  // Cleared to -1, so pixels the draw leaves alone differ from anything it could write.
  Clear(t, -1, -1, -1, -1);
  Bind(t);
  device->SetShader(kVs, vs);
  device->SetShader(kPs, ps);
  device->DrawInstanced(6, 1, 0, 0);
  std::vector<float> image = Read(t.texture);
  EXPECT_TRUE(Near(Pixel(image, 4, 0, 0), {0.5f, 0.5f, 0.5f, 1}));
  EXPECT_TRUE(Near(Pixel(image, 4, 3, 1), {3.5f, 1.5f, 0.5f, 1}));
  EXPECT_TRUE(Near(Pixel(image, 4, 0, 2), {-1, -1, -1, -1}));  // lower half untouched
  EXPECT_TRUE(Near(Pixel(image, 4, 3, 3), {-1, -1, -1, -1}));
}

// The viewport is x 2, y 0, width 2, height 2, depth 0 to 1. The quad must then light only columns
// 2–3 of rows 0–1; a y counted from the bottom would light rows 2–3 instead.
TEST_F(Convention, ViewportTopLeftCountsFromTheTop) {
  Target t = MakeTarget(4, 4, Format::Rgba8Unorm);
  ShaderId vs = Shader(kQuadVs, kVs);
  ShaderId ps = Shader("float4 PS() : SV_Target { return float4(1, 0, 0, 1); }", kPs);
  Clear(t, 0);
  Bind(t);
  device->SetViewport({2, 0, 2, 2, 0, 1});  // top-right quarter
  device->SetShader(kVs, vs);
  device->SetShader(kPs, ps);
  device->DrawInstanced(6, 1, 0, 0);
  std::vector<float> image = Read(t.texture);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(Pixel(image, 4, x, y)[0], (x >= 2 && y < 2) ? 1.0f : 0.0f) << x << "," << y;
}

TEST_F(Convention, TextureRowZeroIsSampledAtVZero) {
  // Render red into the top half of a target, then sample it at v = 0.25 and 0.75.
  Target source = MakeTarget(4, 4, Format::Rgba8Unorm);
  Target out = MakeTarget(2, 1, Format::Rgba32Float);
  ShaderId vs = Shader(kQuadVs, kVs);
  // Rows 0–1 of source become red (p.y < 2) and rows 2–3 blue. The probe then samples v = 0.25,
  // inside row 1, for out pixel 0, and v = 0.75, inside row 3, for pixel 1.
  ShaderId red = Shader("float4 PS(float4 p : SV_Position) : SV_Target { return p.y < 2 ? float4(1,0,0,1) : float4(0,0,1,1); }", kPs);
  ShaderId probe = Shader(R"(
Texture2D tex : register(t0); SamplerState nearest : register(s0);
float4 PS(float4 p : SV_Position) : SV_Target { return tex.Sample(nearest, float2(0.5, p.x < 1 ? 0.25 : 0.75)); })", kPs);
  // All three filters are point, so each probe reads a single row with no blend of red and blue.
  SamplerDesc pointDesc{Filter::Point, Filter::Point, Filter::Point};
  SamplerId point = device->CreateSampler(pointDesc);
  Bind(source);
  device->SetShader(kVs, vs);
  device->SetShader(kPs, red);
  device->DrawInstanced(6, 1, 0, 0);
  EXPECT_TRUE(Near(Pixel(Read(source.texture), 4, 1, 0), {1, 0, 0, 1}));  // memory row 0 is the top
  // out is bound before source's view is set, since a view of a texture still bound as output
  // would be refused.
  Bind(out);
  device->SetShader(kPs, probe);
  device->SetShaderView(kPs, 0, source.srv);
  device->SetSampler(kPs, 0, point);
  device->DrawInstanced(6, 1, 0, 0);
  std::vector<float> image = Read(out.texture);
  EXPECT_TRUE(Near(Pixel(image, 2, 0, 0), {1, 0, 0, 1}));
  EXPECT_TRUE(Near(Pixel(image, 2, 1, 0), {0, 0, 1, 1}));
}

struct DepthCase {
  const char* name;
  float z;
  bool depthClipDisabled;
  // The fields are the z given to every corner, whether depth clipping is off, and the depth
  // expected in the first texel.
  float expectedDepth;  // -1: clipped away, depth keeps its clear value 1
};

class DepthRange : public GlTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthRange, ClipDepthIsZeroToOneAndClampsWithoutClipping) {
  const DepthCase& c = GetParam();
  Target colour = MakeTarget(4, 4, Format::Rgba8Unorm);
  Target depth = MakeTarget(4, 4, Format::Depth32Float);
  ShaderId vs = Shader(kTriangleVs, kVs);
  ShaderId ps = Shader("float4 PS() : SV_Target { return 1; }", kPs);
  // A triangle covering the whole target at depth z.
  float corners[12] = {-1, 3, c.z, 1, 3, -1, c.z, 1, -1, -1, c.z, 1};
  // Three float4 corners make 48 bytes, matching corner[3]; the corners (-1, 3), (3, -1), (-1, -1)
  // form a triangle covering the whole [-1, 1] square.
  BufferId cb = device->CreateConstantBuffer(48);
  device->UpdateBuffer(cb, corners);
  RasterDesc raster{FillMode::Solid, CullMode::None};
  raster.depthClipDisabled = c.depthClipDisabled;
  DepthStencilDesc always;
  always.depthEnable = true;
  always.depthWrite = true;
  // Always, so the depth test passes whatever is stored, and only clipping or clamping decides the
  // outcome.
  always.depthFunc = Comparison::Always;
  device->SetRasterState(device->CreateRasterState(raster));
  device->SetDepthState(device->CreateDepthState(always), 0);
  Clear(colour, 0);
  device->ClearDepth(depth.dsv, 1.0f);
  Bind(colour, depth.dsv);
  device->SetShader(kVs, vs);
  device->SetShader(kPs, ps);
  device->SetConstantBuffer(kVs, 0, cb);
  device->DrawInstanced(3, 1, 0, 0);
  // The first texel's stored depth and its red channel; red 1 means the triangle was drawn.
  float stored = Read(depth.texture)[0];
  float written = Read(colour.texture)[0];
  if (c.expectedDepth < 0) {
    EXPECT_EQ(written, 0.0f);
    EXPECT_EQ(stored, 1.0f);
  } else {
    EXPECT_EQ(written, 1.0f);
    EXPECT_NEAR(stored, c.expectedDepth, 1e-6);
  }
}

// With clipping on, z outside 0 to 1 drops the triangle. With it off, depth is clamped into range,
// so -0.5 stores 0 and 1.5 stores 1.
INSTANTIATE_TEST_SUITE_P(Cases, DepthRange,
                         ::testing::Values(DepthCase{"QuarterStaysQuarter", 0.25f, false, 0.25f},
                                           DepthCase{"ZeroIsNear", 0.0f, false, 0.0f},
                                           DepthCase{"NegativeIsClipped", -0.5f, false, -1},
                                           DepthCase{"BeyondOneIsClipped", 1.5f, false, -1},
                                           DepthCase{"NegativeClampsToZero", -0.5f, true, 0.0f},
                                           DepthCase{"BeyondOneClampsToOne", 1.5f, true, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CullCase {
  const char* name;
  bool frontCounterClockwise;
  CullMode cull;
  bool clockwiseOnScreen;
  bool drawn;
};

class Culling : public GlTest, public ::testing::WithParamInterface<CullCase> {};

TEST_P(Culling, WindingIsJudgedOnTheScreen) {
  const CullCase& c = GetParam();
  Target t = MakeTarget(4, 4, Format::Rgba8Unorm);
  ShaderId vs = Shader(kTriangleVs, kVs);
  ShaderId ps = Shader("float4 PS() : SV_Target { return 1; }", kPs);
  // Screen y points down: top-left, top-right, bottom-left is clockwise on screen.
  float cw[12] = {-1, 1, 0.5f, 1, 3, 1, 0.5f, 1, -1, -3, 0.5f, 1};
  // Both triangles cover the whole target. cw visits top-left, top-right, bottom-left, and ccw
  // swaps the last two corners.
  float ccw[12] = {-1, 1, 0.5f, 1, -1, -3, 0.5f, 1, 3, 1, 0.5f, 1};
  BufferId cb = device->CreateConstantBuffer(48);
  device->UpdateBuffer(cb, c.clockwiseOnScreen ? cw : ccw);
  RasterDesc raster{FillMode::Solid, c.cull, c.frontCounterClockwise};
  device->SetRasterState(device->CreateRasterState(raster));
  Clear(t, 0);
  Bind(t);
  device->SetShader(kVs, vs);
  device->SetShader(kPs, ps);
  device->SetConstantBuffer(kVs, 0, cb);
  device->DrawInstanced(3, 1, 0, 0);
  // The top-left texel's red is 1 only if the triangle survived culling.
  EXPECT_EQ(Read(t.texture)[0], c.drawn ? 1.0f : 0.0f);
}

// A triangle is drawn when culling is off or its on-screen winding is not the culled side;
// frontCounterClockwise decides which winding counts as front.
INSTANTIATE_TEST_SUITE_P(
    Cases, Culling,
    ::testing::Values(CullCase{"CcwFrontCullBackKeepsCcw", true, CullMode::Back, false, true},
                      CullCase{"CcwFrontCullBackDropsCw", true, CullMode::Back, true, false},
                      CullCase{"CcwFrontCullFrontDropsCcw", true, CullMode::Front, false, false},
                      CullCase{"CcwFrontCullFrontKeepsCw", true, CullMode::Front, true, true},
                      CullCase{"CwFrontCullBackKeepsCw", false, CullMode::Back, true, true},
                      CullCase{"CwFrontCullBackDropsCcw", false, CullMode::Back, false, false},
                      CullCase{"NoCullKeepsCw", true, CullMode::None, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Values written at their HLSL byte offsets reach the shader; each output pixel x
// returns one float4 of probes.
TEST_F(Convention, ConstantBufferBytesFollowHlslPacking) {
  ShaderId vs = Shader(kQuadVs, kVs);
  ShaderId ps = Shader(R"(
cbuffer Packed : register(b3) {
  float a;        // 0
  float3 b;       // 4: fits in the rest of register 0
  float2 c;       // 16
  float d;        // 24
  float e[3];     // 32, 48, 64
  float afterArray;  // 68: packed behind the last element
  float3x3 m;     // 80: columns in registers 5, 6, 7 (column-major)
  float afterMatrix; // 124: packed behind the third column
  float4x4 w;     // 128
};
float4 PS(float4 p : SV_Position) : SV_Target {
  int x = int(p.x);
  if (x == 0) return float4(a, b);
  if (x == 1) return float4(c, d, e[1]);
  if (x == 2) return float4(e[2], afterArray, m[1][0], m[0][2]);
  if (x == 3) return float4(afterMatrix, mul(float4(1, 2, 3, 4), w).xyz);
  return 0;
})", kPs);
  // Forty-eight floats: the first 128 bytes hold the scalars, arrays and float3x3, and the last 64
  // bytes hold the float4x4 at offset 128.
  float bytes[48] = {};
  // Offsets are in bytes and must be multiples of 4 to land on one float.
  auto put = [&](int offset, float v) { bytes[offset / 4] = v; };
  put(0, 1), put(4, 2), put(8, 3), put(12, 4);
  put(16, 5), put(20, 6), put(24, 7);
  // e's elements each start a register, at 32, 48 and 64, and afterArray takes the next component
  // at 68.
  put(32, 8), put(48, 9), put(64, 10), put(68, 11);
  // m[row][col] column-major: column j in register 5 + j, row i at component i.
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) put(80 + col * 16 + row * 4, 100 + row * 10 + col);
  // m[row][col] above holds 100 + 10·row + col, with column 2 at bytes 112–120. afterMatrix fills
  // the fourth component of that same register, register 7.
  put(124, 12);
  // w: column-major bytes of the matrix with w[row][col] = row == col ? 1 : 0, plus translation row 3.
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) put(128 + col * 16 + row * 4, row == col ? 1.0f : (row == 3 ? 10.0f * (col + 1) : 0.0f));
  // sizeof bytes is 192, a multiple of 16. The loop above gave w a diagonal of 1 and row 3 = (10,
  // 20, 30, 1), written column by column.
  BufferId cb = device->CreateConstantBuffer(sizeof bytes);
  device->UpdateBuffer(cb, bytes);
  Target t = MakeTarget(4, 1, Format::Rgba32Float);
  Bind(t);
  device->SetShader(kVs, vs);
  device->SetShader(kPs, ps);
  device->SetConstantBuffer(kPs, 3, cb);
  device->DrawInstanced(6, 1, 0, 0);
  std::vector<float> image = Read(t.texture);
  EXPECT_TRUE(Near(Pixel(image, 4, 0, 0), {1, 2, 3, 4}));
  // Pixel 1 reads e[1] = 9 from byte 48.
  EXPECT_TRUE(Near(Pixel(image, 4, 1, 0), {5, 6, 7, 9}));
  // Pixel 2 holds e[2] = 10, afterArray = 11, m[1][0] = 110 and m[0][2] = 102. Pixel 3 then holds
  // afterMatrix = 12 and x = 1 + 4·10 = 41, y = 2 + 4·20 = 82, z = 3 + 4·30 = 123.
  EXPECT_TRUE(Near(Pixel(image, 4, 2, 0), {10, 11, 110, 102}));
  // mul(v, w): row vector times matrix; row 3 of w is (10, 20, 30, 1).
  EXPECT_TRUE(Near(Pixel(image, 4, 3, 0), {12, 1 + 40, 2 + 80, 3 + 120}));
}

TEST_F(Convention, ConstantsDeclaredBeyondTheBufferReadZero) {
  const float bytes[4] = {1, 2, 3, 4};
  // Only 16 bytes are supplied, so inside takes register 0 and beyond, in register 1, lies past
  // the buffer's end. The result must be (inside.x, inside.w, 0, 0) = (1, 4, 0, 0).
  BufferId cb = device->CreateConstantBuffer(sizeof bytes);
  device->UpdateBuffer(cb, bytes);
  Target t = MakeTarget(1, 1, Format::Rgba32Float);
  Clear(t, -1, -1, -1, -1);
  Bind(t);
  device->SetShader(kVs, Shader(kQuadVs, kVs));
  device->SetShader(kPs, Shader(R"(
cbuffer K : register(b1) { float4 inside; float4 beyond; };
float4 PS() : SV_Target { return float4(inside.xw, beyond.xw); })", kPs));
  device->SetConstantBuffer(kPs, 1, cb);
  device->DrawInstanced(6, 1, 0, 0);
  EXPECT_TRUE(Near(Read(t.texture), {1, 4, 0, 0}));
}

TEST_F(Convention, StagesHaveTheirOwnRegisters) {
  // Vertex t3/b1 and pixel t3/b1 hold different resources in one draw.
  Target vertexTex = MakeTarget(1, 1, Format::Rgba32Float);
  // Each source feeds one channel of the sum: vertex texture red, pixel texture green, vertex
  // constants blue, pixel constants alpha. A swap between stages therefore shows as a wrong
  // channel in (0.25, 0.5, 0.125, 0.75).
  Target pixelTex = MakeTarget(1, 1, Format::Rgba32Float);
  Clear(vertexTex, 0.25f);
  Clear(pixelTex, 0, 0.5f);
  float vertexConstants[4] = {0, 0, 0.125f, 0}, pixelConstants[4] = {0, 0, 0, 0.75f};
  BufferId vcb = device->CreateConstantBuffer(16), pcb = device->CreateConstantBuffer(16);
  device->UpdateBuffer(vcb, vertexConstants);
  device->UpdateBuffer(pcb, pixelConstants);
  const char* source = R"(
Texture2D tex : register(t3); SamplerState s : register(s3);
cbuffer K : register(b1) { float4 k; };
struct V { float4 pos : SV_Position; float4 fromVs : COLOR0; };
V VS(uint id : SV_VertexID) {
  static const float2 c[3] = { float2(-1, 3), float2(3, -1), float2(-1, -1) };
  V o; o.pos = float4(c[id], 0.5, 1); o.fromVs = tex.SampleLevel(s, float2(0.5, 0.5), 0) + k; return o;
}
float4 PS(V i) : SV_Target { return i.fromVs + tex.Sample(s, float2(0.5, 0.5)) + k; }
)";
  ShaderId vs = Shader(source, kVs), ps = Shader(source, kPs);
  Target t = MakeTarget(2, 2, Format::Rgba32Float);
  Bind(t);
  device->SetShader(kVs, vs);
  device->SetShader(kPs, ps);
  device->SetShaderView(kVs, 3, vertexTex.srv);
  device->SetShaderView(kPs, 3, pixelTex.srv);
  // One default sampler per stage, since each stage has its own s3.
  device->SetSampler(kVs, 3, device->CreateSampler({}));
  device->SetSampler(kPs, 3, device->CreateSampler({}));
  device->SetConstantBuffer(kVs, 1, vcb);
  device->SetConstantBuffer(kPs, 1, pcb);
  device->DrawInstanced(3, 1, 0, 0);
  EXPECT_TRUE(Near(Pixel(Read(t.texture), 2, 1, 1), {0.25f, 0.5f, 0.125f, 0.75f}));
}

TEST_F(Convention, OneTextureReadThroughTwoSamplers) {
  // A 2 x 1 texture (0 | 1) read at u = 0.5 and u = 0: point vs linear, clamp vs wrap.
  Target source = MakeTarget(2, 1, Format::Rgba32Float);
  // The first draw writes 0 to texel 0 (centre 0.5) and 1 to texel 1 (centre 1.5). At u = 0.5,
  // point sampling picks texel 1 and linear blends halfway to 0.5. At u = 0, point-clamp gives
  // texel 0, and linear-wrap blends texel 0 with the wrapped texel 1 to 0.5, where clamping would
  // give 0.
  ShaderId vs = Shader(kQuadVs, kVs);
  Bind(source);
  device->SetShader(kVs, vs);
  device->SetShader(kPs, Shader("float4 PS(float4 p : SV_Position) : SV_Target { return p.x > 1 ? 1 : 0; }", kPs));
  device->DrawInstanced(6, 1, 0, 0);
  ShaderId ps = Shader(R"(
Texture2D tex : register(t0); SamplerState pointClamp : register(s0); SamplerState linearWrap : register(s5);
float4 PS() : SV_Target {
  return float4(tex.Sample(pointClamp, float2(0.5, 0.5)).r, tex.Sample(linearWrap, float2(0.5, 0.5)).r,
                tex.Sample(pointClamp, float2(0, 0.5)).r, tex.Sample(linearWrap, float2(0, 0.5)).r);
})", kPs);
  // Left at the default address mode, which the expected 0 at u = 0 requires to clamp.
  SamplerDesc pointClamp{Filter::Point, Filter::Point, Filter::Point};
  SamplerDesc linearWrap{Filter::Linear, Filter::Linear, Filter::Linear};
  linearWrap.addressU = linearWrap.addressV = AddressMode::Wrap;
  Target t = MakeTarget(1, 1, Format::Rgba32Float);
  Bind(t);
  device->SetShader(kPs, ps);
  device->SetShaderView(kPs, 0, source.srv);
  device->SetSampler(kPs, 0, device->CreateSampler(pointClamp));
  device->SetSampler(kPs, 5, device->CreateSampler(linearWrap));
  device->DrawInstanced(6, 1, 0, 0);
  EXPECT_TRUE(Near(Read(t.texture), {1, 0.5f, 0, 0.5f}));
}

TEST_F(Convention, DepthBufferSampledWithComparisonAndAsFloat) {
  // Depth 0.5 written by a depth-only draw (no pixel shader), then read three ways in one draw.
  Target depth = MakeTarget(4, 4, Format::Depth32Float);
  // Less passes when the reference is below the stored 0.5, so 0.4 gives 1 and 0.6 gives 0. The
  // plain sample returns 0.5, and at u = 1.5 the border reads 0, which 0.4 is not below, giving 0.
  ShaderId vs = Shader(kQuadVs, kVs);
  device->ClearDepth(depth.dsv, 1.0f);
  // Depth only: no colour output and no pixel shader. The viewport is set here because no Bind
  // call is made.
  device->SetRenderTargets(0, nullptr, depth.dsv);
  device->SetViewport({0, 0, 4, 4, 0, 1});
  device->SetShader(kVs, vs);
  device->DrawInstanced(6, 1, 0, 0);
  ShaderId ps = Shader(R"(
Texture2D depthTex : register(t2); SamplerState plain : register(s0); SamplerComparisonState shadow : register(s12);
float4 PS() : SV_Target {
  return float4(depthTex.SampleCmpLevelZero(shadow, float2(0.5, 0.5), 0.4),
                depthTex.SampleCmpLevelZero(shadow, float2(0.5, 0.5), 0.6),
                depthTex.Sample(plain, float2(0.5, 0.5)).r,
                depthTex.SampleCmpLevelZero(shadow, float2(1.5, 0.5), 0.4));  // border 0
})", kPs);
  SamplerDesc shadow;
  shadow.comparison = true;
  shadow.comparisonFunc = Comparison::Less;
  shadow.addressU = shadow.addressV = AddressMode::Border;
  Target t = MakeTarget(1, 1, Format::Rgba32Float);
  Bind(t);
  device->SetShader(kPs, ps);
  // Bind(t) has already replaced the depth output; a view of a texture still bound as depth output
  // would be refused.
  device->SetShaderView(kPs, 2, depth.srv);
  device->SetSampler(kPs, 0, device->CreateSampler({}));
  device->SetSampler(kPs, 12, device->CreateSampler(shadow));
  device->DrawInstanced(6, 1, 0, 0);
  EXPECT_TRUE(Near(Read(t.texture), {1, 0, 0.5f, 0}));
}

TEST_F(Convention, SixCubeFacesFromOneDrawAreSampledByDirection) {
  constexpr int kSize = 4;
  // A 4 × 4 cube with one mip; faces[f] is the render view of slice f.
  Target cube = MakeTarget(kSize, kSize, Format::Rgba32Float, 1, true);
  RenderTargetViewId faces[6];
  for (int f = 0; f < 6; ++f) faces[f] = device->CreateRenderTargetView(cube.texture, {0, f});
  ShaderId vs = Shader(kQuadVs, kVs);
  ShaderId fill = Shader(R"(
struct Out { float4 f0 : SV_Target0; float4 f1 : SV_Target1; float4 f2 : SV_Target2;
             float4 f3 : SV_Target3; float4 f4 : SV_Target4; float4 f5 : SV_Target5; };
Out PS(float4 p : SV_Position) {
  float2 uv = p.xy / 4;
  Out o;
  o.f0 = float4(0, uv, 1); o.f1 = float4(1, uv, 1); o.f2 = float4(2, uv, 1);
  o.f3 = float4(3, uv, 1); o.f4 = float4(4, uv, 1); o.f5 = float4(5, uv, 1);
  return o;
})", kPs);
  // All six faces are outputs of one draw. The fill shader writes each face's index together with
  // the texel's uv, p.xy / 4.
  device->SetRenderTargets(6, faces, {});
  device->SetViewport({0, 0, kSize, kSize, 0, 1});
  device->SetShader(kVs, vs);
  device->SetShader(kPs, fill);
  device->DrawInstanced(6, 1, 0, 0);

  // Direction for in-face coordinates (u, v) = texel (2, 0) centre: s = 2u - 1, t = 2v - 1.
  const float s = 2 * 0.625f - 1, tt = 2 * 0.125f - 1;
  // Direct3D's face axes: +X (1, -t, -s), -X (-1, -t, s), +Y (s, 1, t), -Y (s, -1, -t), +Z (s, -t, 1), -Z (-s, -t, -1).
  const float dirs[6][3] = {{1, -tt, -s}, {-1, -tt, s}, {s, 1, tt}, {s, -1, -tt}, {s, -tt, 1}, {-s, -tt, -1}};
  // Texel (2, 0) has centre uv (0.625, 0.125), so s = 0.25 and tt = -0.75. Each direction takes
  // one float4 of the 96-byte buffer, with w left 0, to match dir[6].
  float constants[24] = {};
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 3; ++k) constants[f * 4 + k] = dirs[f][k];
  BufferId cb = device->CreateConstantBuffer(sizeof constants);
  device->UpdateBuffer(cb, constants);
  ShaderId probe = Shader(R"(
TextureCube cube : register(t1); SamplerState nearest : register(s1);
cbuffer Dirs : register(b2) { float4 dir[6]; };
float4 PS(float4 p : SV_Position) : SV_Target { return cube.Sample(nearest, dir[int(p.x)].xyz); })", kPs);
  Target out = MakeTarget(6, 1, Format::Rgba32Float);
  Bind(out);
  device->SetShader(kPs, probe);
  device->SetShaderView(kPs, 1, cube.srv);
  device->SetSampler(kPs, 1, device->CreateSampler({Filter::Point, Filter::Point, Filter::Point}));
  device->SetConstantBuffer(kPs, 2, cb);
  device->DrawInstanced(6, 1, 0, 0);
  std::vector<float> image = Read(out.texture);
  // Every probe must land on face f at the same texel and return (f, 0.625, 0.125, 1). A wrong
  // face shows in red, and a flipped axis shows in green or blue.
  for (int f = 0; f < 6; ++f) EXPECT_TRUE(Near(Pixel(image, 6, f, 0), {float(f), 0.625f, 0.125f, 1})) << "face " << f;
}

struct BlendCase {
  // One output's blend description and the RGBA expected after the draw.
  RenderTargetBlendDesc desc;
  float expected[4];
};

TEST_F(Convention, EightOutputsBlendIndependently) {
  // Source (0.5, 0.25, 1, 0.5) over destination (0.25, 0.5, 0.5, 1) on each of eight outputs.
  const float dst[4] = {0.25f, 0.5f, 0.5f, 1};
  // Output 1 traced: source alpha is 0.5, so red is 0.5·0.5 + 0.25·0.5 = 0.375 and alpha is
  // One·0.5 + Zero = 0.5. Output 3 subtracts source from destination in colour (0.25 − 0.5 =
  // −0.25). Output 6 has blending off and write mask 0x5, leaving green and alpha at the
  // destination. Output 7 scales the source by the factor (0.5·0.5 = 0.25).
  const BlendCase cases[kMaxColourOutputs] = {
      {{false}, {0.5f, 0.25f, 1, 0.5f}},
      {{true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::One, Blend::Zero, BlendOp::Add},
       {0.375f, 0.375f, 0.75f, 0.5f}},
      {{true, Blend::One, Blend::One, BlendOp::Add, Blend::One, Blend::One, BlendOp::Add}, {0.75f, 0.75f, 1.5f, 1.5f}},
      {{true, Blend::One, Blend::One, BlendOp::RevSubtract, Blend::One, Blend::One, BlendOp::Subtract},
       {-0.25f, 0.25f, -0.5f, -0.5f}},
      {{true, Blend::One, Blend::One, BlendOp::Min, Blend::One, Blend::One, BlendOp::Max}, {0.25f, 0.25f, 0.5f, 1}},
      {{true, Blend::One, Blend::InvSrcAlpha, BlendOp::Add, Blend::One, Blend::One, BlendOp::Add},
       {0.625f, 0.5f, 1.25f, 1.5f}},
      {{false, Blend::Default, Blend::Default, BlendOp::Default, Blend::Default, Blend::Default, BlendOp::Default, 0x5},
       {0.5f, 0.5f, 1, 1}},
      {{true, Blend::BlendFactor, Blend::Zero, BlendOp::Add, Blend::Zero, Blend::One, BlendOp::Add},
       {0.25f, 0.0625f, 0.125f, 1}},
  };
  BlendDesc desc;
  // Without independentBlendEnable, Direct3D applies renderTarget[0] to every output.
  desc.independentBlendEnable = true;
  Target targets[kMaxColourOutputs];
  RenderTargetViewId views[kMaxColourOutputs];
  for (int i = 0; i < kMaxColourOutputs; ++i) {
    desc.renderTarget[i] = cases[i].desc;
    // Rgba16Float keeps the negative and above-one results of outputs 2, 3 and 5.
    targets[i] = MakeTarget(1, 1, Format::Rgba16Float);
    views[i] = targets[i].rtv;
    device->ClearRenderTarget(views[i], dst);
  }
  ShaderId vs = Shader(kQuadVs, kVs);
  ShaderId ps = Shader(R"(
struct Out { float4 o0 : SV_Target0; float4 o1 : SV_Target1; float4 o2 : SV_Target2; float4 o3 : SV_Target3;
             float4 o4 : SV_Target4; float4 o5 : SV_Target5; float4 o6 : SV_Target6; float4 o7 : SV_Target7; };
Out PS() {
  float4 c = float4(0.5, 0.25, 1, 0.5);
  Out r; r.o0 = c; r.o1 = c; r.o2 = c; r.o3 = c; r.o4 = c; r.o5 = c; r.o6 = c; r.o7 = c; return r;
})", kPs);
  const float factor[4] = {0.5f, 0.25f, 0.125f, 1};
  device->SetRenderTargets(kMaxColourOutputs, views, {});
  device->SetViewport({0, 0, 1, 1, 0, 1});
  // Only output 7 uses the blend factor; the all-ones sample mask keeps every sample.
  device->SetBlendState(device->CreateBlendState(desc), factor, 0xFFFFFFFF);
  device->SetShader(kVs, vs);
  device->SetShader(kPs, ps);
  device->DrawInstanced(6, 1, 0, 0);
  for (int i = 0; i < kMaxColourOutputs; ++i)
    EXPECT_TRUE(Near(Read(targets[i].texture), {cases[i].expected, cases[i].expected + 4})) << "output " << i;
}

// a is cleared to 1, so any read through a stale view would show; unbound t0 and b4 must instead
// read 0 in every channel.
TEST_F(Convention, OutputBindingUnbindsItsShaderViewsAndUnboundViewsReadZero) {
  Target a = MakeTarget(1, 1, Format::Rgba32Float);
  Target out = MakeTarget(1, 1, Format::Rgba32Float);
  Clear(a, 1, 1, 1, 1);
  device->SetShaderView(kPs, 0, a.srv);
  Bind(a);  // binding a as output takes it out of pixel t0
  EXPECT_FALSE(device->Bound().stage(kPs).views[0]);
  device->SetShaderView(kPs, 0, a.srv);  // refused while a is an output
  EXPECT_FALSE(device->Bound().stage(kPs).views[0]);
  Bind(out);
  EXPECT_FALSE(device->Bound().stage(kPs).views[0]);  // stays unbound afterwards
  device->SetShader(kVs, Shader(kQuadVs, kVs));
  device->SetShader(kPs, Shader(R"(
Texture2D tex : register(t0); SamplerState s : register(s0);
cbuffer Unbound : register(b4) { float4 k; };
float4 PS() : SV_Target { return tex.Sample(s, float2(0.5, 0.5)) + k; })", kPs));
  device->DrawInstanced(6, 1, 0, 0);
  EXPECT_TRUE(Near(Read(out.texture), {0, 0, 0, 0}));  // alpha 0 too, as Direct3D's null view
}

}  // namespace
}  // namespace fx::platform::gfx
