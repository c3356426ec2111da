// The shared rules of every device (descriptions, refusals, binding hazards) on the
// null and recording devices, and the recording device's log.
#include <gtest/gtest.h>

#include <functional>

#include "testing/recording_device.h"

namespace fx::platform::gfx {
namespace {

// One refusal case: its name becomes the test's suffix, and created tries to make an object from
// an invalid description and reports whether anything was made.
struct RefusalCase {
  const char* name;
  std::function<bool(GraphicsDevice&)> created;  // true when the object was made
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// Each case runs on a fresh null device, and a refusal must both produce no object and leave a
// non-empty error message.
TEST_P(Refusal, InvalidDescriptionsCreateNothing) {
  auto device = CreateNullDevice(64, 32);
  EXPECT_FALSE(GetParam().created(*device));
  EXPECT_FALSE(device->error().empty());
}

// Mip count 0 asks for the full chain, which for 8 × 8 is four levels (8, 4, 2, 1).
TextureId Colour2D(GraphicsDevice& d) { return d.CreateTexture({8, 8, 0, 0, Format::Rgba8Unorm}); }
TextureId Depth2D(GraphicsDevice& d) { return d.CreateTexture({8, 8, 0, 0, Format::Depth32Float}); }

// An 8 × 8 texture with mip count 0 has four levels, so 5 mips or a render view of mip 4 are past
// the end. As a plain 2D texture it has one slice, so slice 1 is too. 65552 = 65536 + 16 is a
// multiple of 16 but over 64 KiB, while 20 fails only the multiple-of-16 rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"ZeroWidth", [](GraphicsDevice& d) { return bool(d.CreateTexture({0, 8, 1, 0, Format::Rgba8Unorm})); }},
        RefusalCase{"TooManyMips", [](GraphicsDevice& d) { return bool(d.CreateTexture({8, 8, 5, 0, Format::Rgba8Unorm})); }},
        RefusalCase{"NoFormat", [](GraphicsDevice& d) { return bool(d.CreateTexture({8, 8, 1, 0, Format::Unknown})); }},
        RefusalCase{"CubeNotSquare", [](GraphicsDevice& d) { return bool(d.CreateTexture({8, 4, 1, 0, Format::Rgba8Unorm, true})); }},
        RefusalCase{"RenderViewOfDepth", [](GraphicsDevice& d) { return bool(d.CreateRenderTargetView(Depth2D(d), {})); }},
        RefusalCase{"DepthViewOfColour", [](GraphicsDevice& d) { return bool(d.CreateDepthView(Colour2D(d), {})); }},
        RefusalCase{"RenderViewPastLastMip", [](GraphicsDevice& d) { return bool(d.CreateRenderTargetView(Colour2D(d), {4})); }},
        RefusalCase{"RenderViewPastLastSlice", [](GraphicsDevice& d) { return bool(d.CreateRenderTargetView(Colour2D(d), {0, 1})); }},
        RefusalCase{"CubeViewOf2D", [](GraphicsDevice& d) { return bool(d.CreateShaderView(Colour2D(d), {ViewDimension::Cube})); }},
        RefusalCase{"ShaderViewPastLastMip", [](GraphicsDevice& d) { return bool(d.CreateShaderView(Colour2D(d), {ViewDimension::Default, 2, 3})); }},
        RefusalCase{"ConstantBufferNotMultipleOf16", [](GraphicsDevice& d) { return bool(d.CreateConstantBuffer(20)); }},
        RefusalCase{"ConstantBufferOver64K", [](GraphicsDevice& d) { return bool(d.CreateConstantBuffer(65552)); }},
        RefusalCase{"ShaderThatDidNotCompile", [](GraphicsDevice& d) { return bool(d.CreateShader(ShaderCode{})); }},
        RefusalCase{"CopyOntoItself", [](GraphicsDevice& d) { TextureId t = Colour2D(d); return d.CopyResource(t, t); }},
        RefusalCase{"CopyCubeInto2D", [](GraphicsDevice& d) {
          return d.CopyResource(d.CreateTexture({8, 8, 0, 0, Format::Rgba8Unorm}),
                                d.CreateTexture({8, 8, 0, 0, Format::Rgba8Unorm, true}));
        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NullDevice, MakesEveryObjectAndABackBuffer) {
  auto d = CreateNullDevice(320, 200);
  EXPECT_EQ(d->Kind(), DeviceKind::Null);
  TextureDesc back = d->GetTextureDesc(d->BackBuffer());
  EXPECT_EQ(back.width, 320);
  EXPECT_EQ(back.height, 200);
  EXPECT_EQ(back.format, Format::Rgba8Unorm);
  // 2048 with mip count 0 gives log2(2048) + 1 = 12 levels, and a cube has six slices, so the
  // render view of slice 5 and the depth view of mip 10 are both in range.
  TextureId cube = d->CreateTexture({2048, 2048, 0, 0, Format::Rgba16Float, true});
  ASSERT_TRUE(cube);
  TextureDesc desc = d->GetTextureDesc(cube);
  EXPECT_EQ(desc.mipLevels, 12);  // full chain
  EXPECT_EQ(desc.arraySize, 6);
  EXPECT_TRUE(d->CreateRenderTargetView(cube, {0, 5}));
  EXPECT_TRUE(d->CreateShaderView(cube, {}));
  EXPECT_TRUE(d->CreateDepthView(d->CreateTexture({2048, 2048, 0, 0, Format::Depth32Float}), {10}));
  // 24576 is a multiple of 16 and under 64 KiB.
  EXPECT_TRUE(d->CreateConstantBuffer(24576));
  EXPECT_TRUE(d->CreateRasterState({}));
  EXPECT_TRUE(d->CreateBlendState({}));
  EXPECT_TRUE(d->CreateDepthState({}));
  EXPECT_TRUE(d->CreateSampler({}));
  ShaderCode code = TranslateHlsl("float4 PS() : SV_Target { return 1; }", ShaderStage::Pixel);
  EXPECT_TRUE(d->CreateShader(code));
}

// As with Direct3D's references: a released shader that is bound stays bound
// until something else is bound in its place; then it is gone for good.
TEST(NullDevice, ReleasedShadersLiveWhileBound) {
  // Trace: a is bound when released, so it stays. Binding b drops a's last hold, and binding a
  // afterwards leaves the pixel slot empty rather than keeping b.
  auto d = CreateNullDevice(64, 32);
  const ShaderCode code = TranslateHlsl("float4 PS() : SV_Target { return 1; }", ShaderStage::Pixel);
  ASSERT_TRUE(code.ok) << code.messages;
  const ShaderId a = d->CreateShader(code), b = d->CreateShader(code), c = d->CreateShader(code);
  d->SetShader(ShaderStage::Pixel, a);
  d->ReleaseShader(a);
  EXPECT_EQ(d->Bound().stage(ShaderStage::Pixel).shader, a);
  d->SetShader(ShaderStage::Pixel, b);
  d->SetShader(ShaderStage::Pixel, a);
  EXPECT_FALSE(d->Bound().stage(ShaderStage::Pixel).shader);
  d->ReleaseShader(c);  // unbound: gone at once
  d->SetShader(ShaderStage::Pixel, c);
  EXPECT_FALSE(d->Bound().stage(ShaderStage::Pixel).shader);
  d->ReleaseShader(c);  // twice, or an id never made, does nothing
  d->ReleaseShader(ShaderId{99});
  // Three shaders were made, with ids 1 to 3, and no released id is handed out again, so the next
  // one is 4.
  EXPECT_EQ(d->CreateShader(code).id, 4u);  // ids are not handed out again
}

TEST(BindingHazards, OutputsUnbindTheirShaderViewsPerSubresource) {
  auto d = CreateNullDevice(64, 32);
  // The full chain gives four mips. all covers mips 0–3 and top covers mip 0 alone, so making mip
  // 1 an output empties every slot holding all, in any stage, and keeps top.
  TextureId t = d->CreateTexture({8, 8, 0, 0, Format::Rgba16Float});
  ShaderViewId all = d->CreateShaderView(t, {});
  ShaderViewId top = d->CreateShaderView(t, {ViewDimension::Texture2D, 0, 1});
  RenderTargetViewId mip1 = d->CreateRenderTargetView(t, {1});
  d->SetShaderView(ShaderStage::Vertex, 0, all);
  d->SetShaderView(ShaderStage::Pixel, 5, all);
  d->SetShaderView(ShaderStage::Pixel, 6, top);
  d->SetRenderTargets(1, &mip1, {});
  const BoundState& b = d->Bound();
  EXPECT_FALSE(b.stage(ShaderStage::Vertex).views[0]);  // covers mip 1
  EXPECT_FALSE(b.stage(ShaderStage::Pixel).views[5]);
  EXPECT_EQ(b.stage(ShaderStage::Pixel).views[6], top);  // mip 0 only: no overlap
  d->SetShaderView(ShaderStage::Pixel, 7, all);
  EXPECT_FALSE(b.stage(ShaderStage::Pixel).views[7]);  // refused while mip 1 is an output
  d->SetRenderTargets(0, nullptr, {});
  d->SetShaderView(ShaderStage::Pixel, 7, all);
  EXPECT_EQ(b.stage(ShaderStage::Pixel).views[7], all);
}

TEST(RecordingDevice, LogsCallsInOrderWithTheStateAfterEach) {
  RecordingDevice rec(CreateNullDevice(64, 32));
  TextureId t = rec.CreateTexture({4, 4, 1, 0, Format::Rgba8Unorm});
  ShaderViewId view = rec.CreateShaderView(t, {});
  RenderTargetViewId rtv = rec.CreateRenderTargetView(t, {});
  SamplerDesc shadow;
  shadow.comparison = true;
  shadow.comparisonFunc = Comparison::Less;
  SamplerId sampler = rec.CreateSampler(shadow);
  // Creation calls are dropped from the log, so the five binding and draw calls below become calls
  // 0 to 4.
  rec.ClearCalls();

  rec.SetShaderView(ShaderStage::Vertex, 3, view);
  rec.SetSampler(ShaderStage::Vertex, 3, sampler);
  rec.SetShaderView(ShaderStage::Pixel, 3, view);
  rec.SetRenderTargets(1, &rtv, {});
  rec.DrawInstanced(6, 2, 0, 0);

  // Each logged call carries its text and a copy of the bound state right after it, so calls[3]
  // shows the state after SetRenderTargets.
  const auto& calls = rec.Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].text, "SetShaderView(vs, t3, view " + std::to_string(view.id) + ")");
  EXPECT_EQ(calls[1].text, "SetSampler(vs, s3, sampler " + std::to_string(sampler.id) + ")");
  EXPECT_EQ(calls[4].text, "DrawInstanced(6, 2, 0, 0)");
  EXPECT_EQ(calls[0].bound.stage(ShaderStage::Vertex).views[3], view);
  EXPECT_FALSE(calls[0].bound.stage(ShaderStage::Pixel).views[3]);  // stages are separate
  EXPECT_EQ(calls[2].bound.stage(ShaderStage::Pixel).views[3], view);
  // Binding the texture as output took it out of both stages.
  EXPECT_FALSE(calls[3].bound.stage(ShaderStage::Vertex).views[3]);
  EXPECT_FALSE(calls[3].bound.stage(ShaderStage::Pixel).views[3]);
  EXPECT_EQ(calls[3].bound.colour[0], rtv);
  EXPECT_EQ(rec.samplerDescs.at(sampler.id), shadow);
}

TEST(RecordingDevice, IsChosenAtRunTime) {
  DeviceDesc desc;
  desc.kind = DeviceKind::Recording;
  auto device = CreateTestDevice(desc);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Kind(), DeviceKind::Recording);
  device->Present();
  // The cast relies on Kind() being Recording; Present must be the last call logged.
  EXPECT_EQ(static_cast<RecordingDevice&>(*device).Calls().back().text, "Present()");
}

}  // namespace
}  // namespace fx::platform::gfx
