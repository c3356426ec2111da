// Costs of the graphics device: HLSL to a linked GL program, the first draw with a
// new program, a full-screen pass, a clear and mip generation at 1280 x 720.
#include <benchmark/benchmark.h>
#include "platform/gfx/gl_api.h"

#include <string>

#include "platform/gfx/device.h"

namespace fx::platform::gfx {
namespace {

// A shader in the style of the project's: a library with the b0 and b10 blocks, a
// grid vertex stage that fetches positions from a texture, a lit pixel stage.
const std::string kLibrary = R"(
cbuffer ConstantBuffer : register(b0) {
  float4x4 View; float4x4 iView; float4x4 Proj; float4 AR; float4 time; float4 depthVector;
  float4x4 iProj; float4x4 iVP; float4x4 DepthView; float4x4 DepthProj; float4x4 iDepthVP;
};
cbuffer ConstantBuffer2 : register(b10) { float4 wave[735]; float4 vol[8][100]; };
cbuffer ConstantBuffer4 : register(b4) { float4 Apos; float4 Ainfo; };
float hash(float2 p) { return frac(sin(dot(p, float2(12.9898, 78.233))) * 43758.5453); }
float3 rotY(float3 p, float a) { float c = cos(a), s = sin(a); return float3(c * p.x + s * p.z, p.y, -s * p.x + c * p.z); }
)";

// The vertex stage uses six vertices per grid cell: cell = id / 6 and corner = id % 6, with
// Ainfo.z cells per row and Ainfo.zw dividing into texture coordinates. For id 13 and Ainfo.z = 4
// that is cell 2, corner (1, 0), grid point (3, 0). The wave index uv.x * 734 stays within its 735
// entries while uv.x lies between 0 and 1.
const std::string kGridPass = R"(
cbuffer Params : register(b1) { float gX; float gY; float amp; float freq; float speed; };
Texture2D posTex : register(t0); SamplerState linearClamp : register(s0);
Texture2D normalTex : register(t1); SamplerComparisonState shadowCmp : register(s12);
Texture2D shadowMap : register(t6);
struct V { float4 pos : SV_Position; float3 n : NORMAL; float2 uv : TEXCOORD0; float4 world : TEXCOORD1; };
V VS(uint id : SV_VertexID, uint inst : SV_InstanceID) {
  static const float2 corner[6] = { float2(0,0), float2(1,0), float2(1,1), float2(0,0), float2(1,1), float2(0,1) };
  uint cell = id / 6;
  float2 uv = (float2(cell % (uint)Ainfo.z, cell / (uint)Ainfo.z) + corner[id % 6]) / Ainfo.zw;
  float3 p = posTex.SampleLevel(linearClamp, uv, 0).xyz;
  p = rotY(p, time.x * speed + inst) + wave[(uint)(uv.x * 734)].x * amp;
  V o;
  o.world = float4(p, 1);
  o.pos = mul(mul(float4(p, 1), View), Proj);
  o.n = normalTex.SampleLevel(linearClamp, uv, 0).xyz;
  o.uv = uv;
  return o;
}
float4 PS(V i) : SV_Target {
  float4 d = mul(mul(i.world, DepthView), DepthProj);
  float2 suv = d.xy / d.w * float2(0.5, -0.5) + 0.5;
  float lit = 0;
  for (int k = 0; k < 4; ++k) lit += shadowMap.SampleCmpLevelZero(shadowCmp, suv + hash(i.uv + k) * 0.001, d.z / d.w);
  float3 n = normalize(i.n);
  float3 l = normalize(float3(0.3, 1, 0.2));
  float shine = pow(saturate(dot(reflect(-l, n), normalize(-i.world.xyz))), 32);
  return float4((saturate(dot(n, l)) * lit * 0.25 + shine) * float3(1, 0.9, 0.8) + vol[0][(uint)(freq) % 100].x, 1);
}
)";

// The library comes first, so the pass's stages can use its constant blocks and helpers; both
// stages are translated from this one text.
const std::string kShader = kLibrary + kGridPass;

// Holds one 1280 x 720 half-float render target with its view, and a second texture of the same
// size that is reached only through a shader view for sampling. When CreateGraphicsDevice returns
// null the constructor stops early, so every drawing benchmark checks `device` first.
struct Fixture {
  std::unique_ptr<GraphicsDevice> device;
  TextureId target;
  RenderTargetViewId view;
  ShaderViewId sourceView;
  Fixture() {
    DeviceDesc desc;
    desc.width = 1280;
    desc.height = 720;
    device = CreateGraphicsDevice(desc);
    if (!device) return;
    target = device->CreateTexture({1280, 720, 1, 0, Format::Rgba16Float});
    view = device->CreateRenderTargetView(target, {});
    TextureId source = device->CreateTexture({1280, 720, 1, 0, Format::Rgba16Float});
    sourceView = device->CreateShaderView(source, {});
  }
};

// A function-local static created on first use: every benchmark shares one device, and the state
// one benchmark leaves bound stays for the next, so each one binds the targets and shaders it
// needs.
Fixture& Shared() {
  static Fixture f;
  return f;
}

// Times only the HLSL translation; it never calls Shared, so it runs without creating a device.
void TranslateStage(benchmark::State& state, ShaderStage stage) {
  for (auto _ : state) benchmark::DoNotOptimize(TranslateHlsl(kShader, stage));
}
// Registers two instances, suffixed Vertex and Pixel, each translating the same text for one
// stage.
BENCHMARK_CAPTURE(TranslateStage, Vertex, ShaderStage::Vertex)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TranslateStage, Pixel, ShaderStage::Pixel)->Unit(benchmark::kMillisecond);

// HLSL to a linked program of both stages, then the first draw with it: a new
// constant each round keeps Mesa's shader cache from answering.
void CompileLinkAndFirstDraw(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.device) return state.SkipWithError("no OpenGL device");
  GraphicsDevice& d = *f.device;
  d.SetRenderTargets(1, &f.view, {});
  d.SetViewport({0, 0, 1280, 720, 0, 1});
  int round = 0;
  for (auto _ : state) {
    // Round 1 appends "static const float kRound = 1;", round 2 appends the value 2, and so on, so
    // each round's source text differs.
    std::string source = kShader + "static const float kRound = " + std::to_string(++round) + ";\n";
    ShaderId vs = d.CreateShader(TranslateHlsl(source, ShaderStage::Vertex));
    ShaderId ps = d.CreateShader(TranslateHlsl(source, ShaderStage::Pixel));
    // Argument 0 times translation and shader creation only; argument 1 also binds both stages and
    // draws six vertices as one instance.
    if (state.range(0)) {
      d.SetShader(ShaderStage::Vertex, vs);
      d.SetShader(ShaderStage::Pixel, ps);
      d.DrawInstanced(6, 1, 0, 0);
    }
    // glFinish blocks until the GL has finished all queued work, so any deferred compile, link or
    // draw cost falls inside the timed round.
    glFinish();
  }
}
BENCHMARK(CompileLinkAndFirstDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void FullScreenTexturedPass(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.device) return state.SkipWithError("no OpenGL device");
  GraphicsDevice& d = *f.device;
  // The six corners make two triangles over the whole viewport: uv (0, 0) maps to clip (-1, 1),
  // the top left, and uv (1, 1) maps to (1, -1).
  const char* source = R"(
Texture2D tex : register(t0); SamplerState s : register(s0);
struct V { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
V VS(uint id : SV_VertexID) {
  static const float2 c[6] = { float2(0,0), float2(1,0), float2(1,1), float2(0,0), float2(1,1), float2(0,1) };
  V o; o.uv = c[id]; o.pos = float4(o.uv.x * 2 - 1, 1 - o.uv.y * 2, 0.5, 1); return o;
}
float4 PS(V i) : SV_Target { return tex.Sample(s, i.uv) * 0.5 + float4(i.uv, 0, 1); })";
  // The shaders, texture, sampler, target, viewport and raster state are bound once here; the loop
  // only draws and waits.
  d.SetShader(ShaderStage::Vertex, d.CreateShader(TranslateHlsl(source, ShaderStage::Vertex)));
  d.SetShader(ShaderStage::Pixel, d.CreateShader(TranslateHlsl(source, ShaderStage::Pixel)));
  d.SetShaderView(ShaderStage::Pixel, 0, f.sourceView);
  d.SetSampler(ShaderStage::Pixel, 0, d.CreateSampler({}));
  d.SetRenderTargets(1, &f.view, {});
  d.SetViewport({0, 0, 1280, 720, 0, 1});
  // No culling, so both triangles are drawn whichever winding they come out with.
  d.SetRasterState(d.CreateRasterState({FillMode::Solid, CullMode::None}));
  for (auto _ : state) {
    d.DrawInstanced(6, 1, 0, 0);
    glFinish();
  }
}
BENCHMARK(FullScreenTexturedPass)->Unit(benchmark::kMillisecond);

void ClearTarget(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.device) return state.SkipWithError("no OpenGL device");
  const float c[4] = {0.1f, 0.2f, 0.3f, 1};
  for (auto _ : state) {
    // Each round clears the fixture's whole 1280 x 720 target and waits for the clear to finish.
    f.device->ClearRenderTarget(f.view, c);
    glFinish();
  }
}
BENCHMARK(ClearTarget)->Unit(benchmark::kMillisecond);

void GenerateMips2048(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.device) return state.SkipWithError("no OpenGL device");
  // The texture is made once per run; each round regenerates its mips and waits.
  TextureId t = f.device->CreateTexture({2048, 2048, 0, 0, Format::Rgba16Float});
  ShaderViewId v = f.device->CreateShaderView(t, {});
  for (auto _ : state) {
    f.device->GenerateMips(v);
    glFinish();
  }
}
BENCHMARK(GenerateMips2048)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fx::platform::gfx
