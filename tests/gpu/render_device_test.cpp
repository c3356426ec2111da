/*
 * Tests render-device start-up. A recording device captures the bound state and every created
 * description, so the tests check the screen aspect, the default bindings and the counts of
 * raster, blend, depth and sampler states against the description tables. When an OpenGL device
 * exists, it draws a quad under several blend states and reads back the centre pixel. FailingStart
 * refuses chosen creations while standard error is captured. This shows which failures print a
 * notice, which only change the window title, and that samplers are still made afterwards. A null
 * device makes start-up return 1.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "gpu/render_device.h"
#include "testing/recording_device.h"
#include "app/engine.h"
#include "scene/frame_constants.h"

namespace fx {
namespace {

using namespace platform::gfx;

TEST(RenderDevice, StartsWithTheScreenSizeAndEveryFixedState) {
  Engine engine;
  ASSERT_EQ(StartRenderDevice(engine, CreateTestDevice({.kind = DeviceKind::Recording, .width = 1920, .height = 1080})), 0);
  const GpuState& gpu = engine.gpu;
  // Width over height: 1920 / 1080 = 1.7777778. The inverse, 1080 / 1920 = 0.5625, is exact in
  // float, so these comparisons can be exact.
  EXPECT_EQ(gpu.screenAspect, 1.7777778f);
  EXPECT_EQ(gpu.screenAspectInverse, 0.5625f);
  // The cast is valid only because the test device was asked for with DeviceKind::Recording.
  auto& rec = static_cast<RecordingDevice&>(*gpu.render.device);
  const BoundState& bound = rec.Bound();
  EXPECT_EQ(bound.viewport, (Viewport{0, 0, 1920, 1080, 0, 1}));
  EXPECT_EQ(bound.colourCount, 1);
  EXPECT_EQ(bound.colour[0], gpu.render.backBufferView);
  EXPECT_EQ(bound.depth, gpu.render.mainDepthView);
  EXPECT_EQ(bound.raster, gpu.render.rasterStates[0]);
  EXPECT_FALSE(bound.blend);       // blend and depth states wait for their commands
  EXPECT_FALSE(bound.depthState);
  EXPECT_EQ(rec.textureDescs.at(gpu.render.mainDepthTexture.id),
            (TextureDesc{1920, 1080, 1, 0, Format::Depth32Float, false}));
  EXPECT_EQ(rec.rasterDescs.size(), 3u);
  EXPECT_EQ(rec.blendDescs.size(), 20u);
  EXPECT_EQ(rec.depthDescs.size(), 4u);
  EXPECT_EQ(rec.samplerDescs.size(), 13u);
  // Each sampler's recorded description is looked up by its id and must equal the table entry for
  // its index.
  for (int i = 0; i < kSamplerCount; ++i)
    EXPECT_EQ(rec.samplerDescs.at(gpu.render.samplers[i].id), SamplerStateDesc(i)) << i;
  // The cameras start from the defaults of this screen.
  EXPECT_EQ(engine.scene.camera.DepthView, Translation(0, 0, 1));
  // The projection's first element carries the screen aspect as a divisor, so the tolerance
  // absorbs float rounding of that quotient.
  EXPECT_NEAR(engine.scene.camera.DefaultProj.m[0][0], 2.4142137f / 1.7777778f, 1e-5f);
}

TEST(RenderDevice, StateTables) {
  EXPECT_EQ(RasterStateDesc(0).cullMode, CullMode::None);
  EXPECT_EQ(RasterStateDesc(1).cullMode, CullMode::Front);
  EXPECT_EQ(RasterStateDesc(2).cullMode, CullMode::Back);
  EXPECT_TRUE(RasterStateDesc(2).frontCounterClockwise);
  EXPECT_TRUE(RasterStateDesc(2).depthClipDisabled);

  struct DepthCase {
    int index;
    bool test, write;
  };
  // Each row is the index, whether the depth test is on, and whether depth is written. The
  // comparison function stays Less even where the test is off.
  for (DepthCase c : {DepthCase{0, false, false}, {1, true, true}, {2, true, false}, {3, false, true}}) {
    EXPECT_EQ(DepthStateDesc(c.index).depthEnable, c.test) << c.index;
    EXPECT_EQ(DepthStateDesc(c.index).depthWrite, c.write) << c.index;
    EXPECT_EQ(DepthStateDesc(c.index).depthFunc, Comparison::Less);
  }

  struct SamplerCase {
    int index;
    Filter min, mag;
    AddressMode u, v;
  };
  const SamplerCase samplers[] = {
      {1, Filter::Linear, Filter::Linear, AddressMode::Wrap, AddressMode::Clamp},
      {5, Filter::Point, Filter::Point, AddressMode::Wrap, AddressMode::Clamp},
      {11, Filter::Point, Filter::Linear, AddressMode::Wrap, AddressMode::Wrap},
      {12, Filter::Linear, Filter::Linear, AddressMode::Border, AddressMode::Border},
  };
  for (const SamplerCase& c : samplers) {
    const SamplerDesc d = SamplerStateDesc(c.index);
    EXPECT_EQ(d.minFilter, c.min) << c.index;
    EXPECT_EQ(d.magFilter, c.mag) << c.index;
    EXPECT_EQ(d.addressU, c.u) << c.index;
    EXPECT_EQ(d.addressV, c.v) << c.index;
    // Only the index equal to kShadowSampler is a comparison sampler.
    EXPECT_EQ(d.comparison, c.index == kShadowSampler) << c.index;
    EXPECT_EQ(d.maxLod, FLT_MAX);
  }
  EXPECT_EQ(SamplerStateDesc(12).comparisonFunc, Comparison::Less);
}

// The blend table drawn for real: a half-transparent red quad over blue.
TEST(RenderDevice, BlendModesOnOpenGl) {
  Engine engine;
  // A non-zero result means no OpenGL device, and the test is skipped rather than failed.
  if (StartRenderDevice(engine, DeviceDesc{.kind = DeviceKind::OpenGL, .width = 16, .height = 16}) != 0)
    GTEST_SKIP() << "no OpenGL device here";
  GraphicsDevice& d = *engine.gpu.render.device;
  // Vertex ids 0 to 5 map to corners (0,0), (1,0), (1,1), (0,0), (1,1), (0,1). After the flip to
  // clip space, these two triangles cover the whole 16 x 16 target.
  const char* source = R"(
    float4 VS(uint id : SV_VertexID) : SV_Position {
      float2 c = float2((id == 1 || id == 2 || id == 4) ? 1 : 0, (id == 2 || id == 4 || id == 5) ? 1 : 0);
      return float4(c.x * 2 - 1, 1 - c.y * 2, 0.5, 1);
    }
    float4 PS() : SV_Target0 { return float4(1, 0, 0, 0.25); })";
  const ShaderId vs = d.CreateShader(TranslateHlsl(source, ShaderStage::Vertex));
  const ShaderId ps = d.CreateShader(TranslateHlsl(source, ShaderStage::Pixel));
  ASSERT_TRUE(vs && ps);
  struct Case {
    int index;
    float r, b, a;
  };
  const Case cases[] = {
      {0, 1, 0, 0.25f},      {4, 1, 0, 0.25f},  // mode 0: the source as it is, whatever the operation
      {15, 1, 0, 0.25f},     {17, 1, 0, 0.25f},  // mode 3 is built with blending off
      {5, 0.25f, 0.75f, 0.25f},                  // mode 1: classic alpha blending, alpha from the source
  };
  for (const Case& c : cases) {
    const float blue[4] = {0, 0, 1, 1};
    d.ClearRenderTarget(engine.gpu.render.backBufferView, blue);
    d.SetRenderTargets(1, &engine.gpu.render.backBufferView, {});
    // No blend factor is passed, and the sample mask enables every sample.
    d.SetBlendState(engine.gpu.render.blendStates[c.index], nullptr, 0xFFFFFFFF);
    d.SetRasterState(engine.gpu.render.rasterStates[0]);
    d.SetShader(ShaderStage::Vertex, vs);
    d.SetShader(ShaderStage::Pixel, ps);
    d.DrawInstanced(6, 1, 0, 0);
    uint8_t pixels[16 * 16 * 4];
    ASSERT_TRUE(d.ReadTexture(d.BackBuffer(), 0, 0, ReadType::UInt8, pixels, sizeof pixels));
    // Byte offset of pixel (8, 8): row 8 of 16 pixels, 4 bytes each, which lies inside both
    // triangles' union.
    const uint8_t* p = pixels + (8 * 16 + 8) * 4;
    // A tolerance of 1.5 allows for 8-bit rounding, e.g. 0.25 x 255 = 63.75 read back as 64.
    EXPECT_NEAR(p[0], c.r * 255, 1.5) << c.index;
    EXPECT_NEAR(p[2], c.b * 255, 1.5) << c.index;
    EXPECT_NEAR(p[3], c.a * 255, 1.5) << c.index;
  }
}

TEST(RenderDevice, FrameConstantsReachBothStagesAlike) {
  Engine engine;
  ASSERT_EQ(StartRenderDevice(engine, CreateTestDevice({.kind = DeviceKind::Recording, .width = 64, .height = 32})), 0);
  auto& rec = static_cast<RecordingDevice&>(*engine.gpu.render.device);
  // Start-up's own calls are dropped so only the upload's calls remain.
  rec.ClearCalls();
  UploadFrameConstants(engine);
  // One buffer serves both stages and takes one upload.
  EXPECT_EQ(engine.gpu.render.frameConstantsBufferVS, engine.gpu.render.frameConstantsBufferPS);
  ASSERT_EQ(rec.Calls().size(), 1u);
  EXPECT_EQ(rec.Calls()[0].text,
            "UpdateBuffer(buffer " + std::to_string(engine.gpu.render.frameConstantsBufferVS.id) + ")");
}

}  // namespace
}  // namespace fx

namespace fx {
namespace {

using namespace platform::gfx;

// Start-up on a recording device that refuses some creations; the notices go
// to standard error when there is no window.
struct FailingStart {
  explicit FailingStart(std::function<bool(const std::string&)> refuse) {
    // The raw pointer is taken before the unique_ptr is moved into the engine, so the test can
    // still reach the recorder.
    auto device = std::make_unique<RecordingDevice>(CreateNullDevice(640, 360));
    // The predicate must be set before start-up, since it receives each creation's description
    // string and returns true to refuse it.
    device->refuse = std::move(refuse);
    recorder = device.get();
    ::testing::internal::CaptureStderr();
    result = StartRenderDevice(engine, std::move(device));
    notices = ::testing::internal::GetCapturedStderr();
  }
  Engine engine;
  RecordingDevice* recorder = nullptr;
  int result = -1;
  std::string notices;
};

TEST(RenderDevice, FailuresOfStartUpAreReportedAndTheRestIsMade) {
  struct Case {
    std::string refused;
    std::string notice;
    std::string title;
    bool depthStates;
  };
  const Case cases[] = {
      {"CreateTexture Depth32Float", "dx11error: depth texture error\n", "fx", false},
      {"CreateDepthView", "dx11error: depthview error\n", "fx", false},
      {"CreateShaderView", "dx11error: depth shader resview error\n", "fx", false},
      {"CreateConstantBuffer 576", "", "constant bufferV fail", true},
  };
  for (const Case& c : cases) {
    // Each case refuses exactly one creation, matched by its full description string.
    FailingStart start([&](const std::string& creation) { return creation == c.refused; });
    EXPECT_EQ(start.result, 0) << c.refused;
    EXPECT_EQ(start.notices, c.notice) << c.refused;
    EXPECT_EQ(start.engine.windowTitle, c.title) << c.refused;
    // A refused depth texture or view leaves depthStates[0] empty. A refused constant buffer
    // leaves the depth states made and reports itself through the window title with nothing on
    // standard error.
    EXPECT_EQ(static_cast<bool>(start.engine.gpu.render.depthStates[0]), c.depthStates) << c.refused;
    // The samplers and the copy pool are made whatever failed before them.
    EXPECT_TRUE(start.engine.gpu.render.samplers[kShadowSampler]) << c.refused;
  }
  // The one b0 buffer is asked for once.
  int buffers = 0;
  // The predicate refuses only a second request for that buffer. The counter ending at 1 shows a
  // single request, so nothing is refused and the title stays "fx".
  FailingStart second([&](const std::string& creation) {
    return creation == "CreateConstantBuffer 576" && ++buffers == 2;
  });
  EXPECT_EQ(buffers, 1);
  EXPECT_EQ(second.engine.windowTitle, "fx");
  EXPECT_TRUE(second.engine.gpu.render.frameConstantsBufferPS);
}

TEST(RenderDevice, NoDeviceMeansNoStart) {
  Engine engine;
  ::testing::internal::CaptureStderr();
  // A null device is refused with return value 1, and the given reason appears in parentheses in
  // the notice.
  EXPECT_EQ(StartRenderDevice(engine, nullptr, "no GL 4.5 context"), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "dx11error: device not created (no GL 4.5 context)\n");
}

}  // namespace
}  // namespace fx
