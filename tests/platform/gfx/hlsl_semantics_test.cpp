// HLSL constructs whose meaning the translation must carry over from Direct3D's
// compiler, each rendered on the GL device and read back: the translated shader
// must build and give the value HLSL gives.
#include <algorithm>
#include <cstring>

#include "gl_fixture.h"

namespace fx::platform::gfx {
namespace {

constexpr ShaderStage kVs = ShaderStage::Vertex;
constexpr ShaderStage kPs = ShaderStage::Pixel;

// A full-screen quad whose clip-space w is 4 (x, y and z scaled with it).
constexpr const char* kQuadW4 = R"(
float4 VS(uint id : SV_VertexID) : SV_Position {
  static const float2 corners[6] = { float2(0,0), float2(1,0), float2(1,1), float2(0,0), float2(1,1), float2(0,1) };
  float2 c = corners[id % 6];
  return float4(c.x * 2 - 1, 1 - c.y * 2, 0.5, 1) * 4;
}
)";

// One 32-bit value placed at a byte offset in a constant buffer.
struct Word {
  int offset;
  uint32_t bits;
};
// Copies the float's bit pattern, so the buffer holds exact IEEE bits, such as a quiet NaN written
// raw in a case.
Word F(int offset, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return {offset, bits};
}
// The signed value is reinterpreted as its two's-complement bits, so -5 becomes 0xFFFFFFFB.
Word I(int offset, int32_t v) { return {offset, static_cast<uint32_t>(v)}; }

// Slot is the pixel-stage constant-buffer register the words are bound to.
struct Buffer {
  int slot;
  std::vector<Word> words;
};

// Each case draws one pixel and compares it with expected; an empty constantSlots skips the
// register check.
struct Case {
  const char* name;
  const char* vs;
  const char* ps;
  std::vector<Buffer> buffers;        // pixel-stage constant buffers
  std::vector<float> expected;        // the one pixel, RGBA
  std::vector<int> constantSlots;     // registers the pixel stage declares, when checked
  std::vector<int> textureSlots;
};

using HlslSemantics = GlTest;

TEST_F(HlslSemantics, ConstructsRenderWhatDirect3DsCompilerGives) {
  // Register cN.comp sits at byte 16 * N + 4 * component, so packoffset(c1.z) is offset 24 and
  // c2.y is 36. In the float-remainder case k = (-3, 2, 5.5, -2), so fmod(k.x, k.y) = -1 and k.z %
  // k.w = 1.5, and the last channel is -1 + 15.
  const Case cases[] = {
      {"FmodAndFloatRemainderTruncate", kQuadVs, R"(
cbuffer K : register(b0) { float4 k; };
float4 PS() : SV_Target { return float4(fmod(-3, 2), fmod(7.5, -2), -7.5 % k.y, fmod(k.x, k.y) + (k.z % k.w) * 10); })",
       {{0, {F(0, -3), F(4, 2), F(8, 5.5f), F(12, -2)}}},
       {-1, 1.5f, -1.5f, -1 + 1.5f * 10},
       {},
       {}},
      {"ConversionsSaturateAndTakeNaNToZero", kQuadVs, R"(
cbuffer K : register(b0) { float4 k; };
float4 PS() : SV_Target {
  int2 v = (int2)k.yz;
  return float4((float)(uint)k.x, (float)(v.x - 2147483392 + v.y), (float)(int)k.z + (float)(uint)k.z,
                (float)(0xFFFFFFFFu - (uint)k.w) + (float)((int)(-k.y) + 2147483647));
})",
       {{0, {F(0, -5), F(4, 3e9f), {8, 0x7FC00000u}, F(12, 5e9f)}}},
       {0, 255, 0, -1},
       {},
       {}},
      {"LiteralConversionsAndRemaindersFoldAsDirect3DGives", kQuadVs, R"(
cbuffer K : register(b0) { float4 k; };
float4 PS() : SV_Target {
  return float4((float)(uint)-5.0 + (float)uint(-0.5f), (float)((int)3e9 - 2147483392) + (float)(int(-3e9) + 2147483647),
                -7.5 % 2.0 + k.x - 7.5 % 2, (7.5 % -2.0) * 2 + (float)((int)-3e9 % 7));
})",
       {{0, {F(0, 10)}}},
       {0, 255 - 1, -1.5f + 10 - 1.5f, 3 - 2},
       {},
       {}},
      {"NoInterpolationTakesTheFirstVertexOfEachTriangle", R"(
struct VsOut { float4 pos : SV_Position; nointerpolation float first : TEXCOORD0; };
VsOut VS(uint id : SV_VertexID) {
  static const float2 corners[6] = { float2(0,0), float2(1,0), float2(1,1), float2(0,0), float2(1,1), float2(0,1) };
  float2 c = corners[id % 6];
  VsOut o;
  o.pos = float4(c.x * 2 - 1, 1 - c.y * 2, 0.5, 1);
  o.first = id % 3 == 0 ? 1 : 0;
  return o;
})",
       R"(
float4 PS(float4 pos : SV_Position, nointerpolation float first : TEXCOORD0) : SV_Target { return float4(first, 0, 0, 1); })",
       {},
       {1, 0, 0, 1},
       {},
       {}},
      {"IntegerDivisionAndRemainderTruncate", kQuadVs, R"(
cbuffer K : register(b0) { int4 n; };
float4 PS() : SV_Target { int2 v = n.xz; int2 d = n.yw; return float4(v / d, v % d); })",
       {{0, {I(0, -7), I(4, 2), I(8, 7), I(12, -2)}}},
       {-3, -3, -1, 1},
       {},
       {}},
      {"PixelPositionWIsClipW", kQuadW4, R"(
float4 PS(float4 p : SV_Position) : SV_Target { return float4(p.w, p.z, p.xy); })",
       {},
       {4, 0.5f, 0.5f, 0.5f},
       {},
       {}},
      {"UnregisteredResourcesTakeTheNextFreeRegisters", kQuadVs, R"(
cbuffer A : register(b0) { float4 a; };
cbuffer B { float4 b; };
Texture2D first : register(t1);
Texture2D second;
cbuffer C { float4 c; };
Texture2D third;
SamplerState pointSampler;
float4 PS() : SV_Target {
  float2 uv = 0.5;
  return float4(a.x + b.x + c.x, second.Sample(pointSampler, uv).x, first.Sample(pointSampler, uv).x, third.Sample(pointSampler, uv).x);
})",
       {{0, {F(0, 1)}}, {1, {F(0, 10)}}, {2, {F(0, 100)}}},
       {111, 0.25f, 0.5f, 0.75f},
       {0, 1, 2},
       {0, 1, 2}},
      {"PackoffsetPlacesMembers", kQuadVs, R"(
cbuffer P : register(b3) { float x : packoffset(c1.z); float4 y : packoffset(c0); float z : packoffset(c2.y); };
float4 PS() : SV_Target { return float4(x, y.w, z, y.x); })",
       {{3, {F(24, 1), F(12, 2), F(36, 3), F(0, 4)}}},
       {1, 2, 3, 4},
       {},
       {}},
      {"IntegersPackedBehindAnArrayAmongFloats", kQuadVs, R"(
cbuffer M : register(b4) { float g[3]; int k; float f; bool on; uint u; float3x3 m; int after; };
float4 PS() : SV_Target { return float4(g[2] + g[1], k, f + m[2][2], on ? u + after : 0); })",
       {{4, {F(16, 0.5f), F(32, 3), I(36, -5), F(40, 0.25f), I(44, 1), I(48, 9), F(104, 8), I(108, 20)}}},
       {3.5f, -5, 8.25f, 29},
       {},
       {}},
  };
  // Three 1x1 textures whose red is 0.25, 0.5 and 0.75 are bound to t0 to t2 for every case. The
  // value a shader reads shows which register a texture landed on: in the unregistered case,
  // second reads 0.25, so it took t0.
  Target textures[3];
  const float values[3] = {0.25f, 0.5f, 0.75f};
  for (int i = 0; i < 3; ++i) {
    textures[i] = MakeTarget(1, 1, Format::Rgba32Float);
    Clear(textures[i], values[i]);
  }
  // One sampler with the default description, bound at s0 for every case.
  const SamplerId sampler = device->CreateSampler({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Translated here rather than through Shader so its binding lists can be inspected before the
    // shader is built.
    const ShaderCode ps = TranslateHlsl(c.ps, kPs);
    ASSERT_TRUE(ps.ok) << ps.messages;
    if (!c.constantSlots.empty()) {
      std::vector<int> slots, textureSlots;
      for (const ConstantBufferBinding& b : ps.constantBuffers) slots.push_back(b.slot);
      for (const TextureBinding& t : ps.textures) textureSlots.push_back(t.textureSlot);
      // Sorted so the order in which the translator lists bindings does not matter.
      std::sort(slots.begin(), slots.end());
      std::sort(textureSlots.begin(), textureSlots.end());
      EXPECT_EQ(slots, c.constantSlots);
      EXPECT_EQ(textureSlots, c.textureSlots);
    }
    const ShaderId pixel = device->CreateShader(ps);
    ASSERT_TRUE(pixel) << device->error() << "\n" << ps.glsl;
    // A fresh target per case, cleared to -9, so a pixel the draw leaves unwritten fails the
    // comparison.
    Target t = MakeTarget(1, 1, Format::Rgba32Float);
    Clear(t, -9, -9, -9, -9);
    Bind(t);
    device->SetShader(kVs, Shader(c.vs, kVs));
    device->SetShader(kPs, pixel);
    for (const Buffer& b : c.buffers) {
      // 64 zeroed words (256 bytes); a Word at byte offset o fills word o / 4, such as offset 108
      // into word 27, and members no Word sets read as zero.
      uint32_t bytes[64] = {};
      for (const Word& w : b.words) bytes[w.offset / 4] = w.bits;
      BufferId cb = device->CreateConstantBuffer(sizeof bytes);
      device->UpdateBuffer(cb, bytes);
      device->SetConstantBuffer(kPs, b.slot, cb);
    }
    // Bound for every case, even when the shader declares no textures.
    for (int i = 0; i < 3; ++i) device->SetShaderView(kPs, i, textures[i].srv);
    device->SetSampler(kPs, 0, sampler);
    device->DrawInstanced(6, 1, 0, 0);
    // The tolerance is much tighter than Near's default, since the expected values are exact
    // results.
    EXPECT_TRUE(Near(Read(t.texture), c.expected, 1e-5f)) << ps.glsl;
  }
}

}  // namespace
}  // namespace fx::platform::gfx
