// Copies, mip generation, mip-level targets and the back buffer on the OpenGL device.
#include "platform/gfx/gl_api.h"
#include "platform/window.h"

#include "gl_fixture.h"

namespace fx::platform::gfx {
namespace {

constexpr ShaderStage kVs = ShaderStage::Vertex;
constexpr ShaderStage kPs = ShaderStage::Pixel;

// Value of mip m, slice s of a texture marked with `mark`: unique per subresource.
float FillValue(float mark, int mip, int slice) { return mark + 0.0625f * mip + 0.0078125f * slice; }

// Clears every mip and slice to its FillValue (red channel, or depth).
void Fill(GraphicsDevice& d, TextureId texture, float mark) {
  TextureDesc desc = d.GetTextureDesc(texture);
  for (int m = 0; m < desc.mipLevels; ++m) {
    if (desc.format == Format::Depth32Float) {
      d.ClearDepth(d.CreateDepthView(texture, {m}), FillValue(mark, m, 0));
      continue;
    }
    for (int s = 0; s < desc.arraySize; ++s) {
      const float c[4] = {FillValue(mark, m, s), 0, 0, 1};
      d.ClearRenderTarget(d.CreateRenderTargetView(texture, {m, s}), c);
    }
  }
}

struct CopyCase {
  const char* name;
  TextureDesc source;
  TextureDesc dest;
  bool copied;
};

class Copy : public GlTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(Copy, WholeResourceOrNothing) {
  const CopyCase& c = GetParam();
  TextureId source = device->CreateTexture(c.source);
  TextureId dest = device->CreateTexture(c.dest);
  ASSERT_TRUE(source && dest) << device->error();
  Fill(*device, source, 0.25f);
  Fill(*device, dest, 0.5f);
  EXPECT_EQ(device->CopyResource(dest, source), c.copied);
  TextureDesc d = device->GetTextureDesc(dest);
  for (int m = 0; m < d.mipLevels; ++m)
    for (int s = 0; s < d.arraySize; ++s) {
      std::vector<float> image = Read(dest, m, s);
      float want = c.copied ? FillValue(0.25f, m, s) : FillValue(0.5f, m, s);
      if (d.format == Format::Depth32Float) want = c.copied ? FillValue(0.25f, m, 0) : FillValue(0.5f, m, 0);
      // First and last texel of the subresource.
      EXPECT_NEAR(image[0], want, 3e-3) << "mip " << m << " slice " << s;
      EXPECT_NEAR(image[image.size() - 4], want, 3e-3) << "mip " << m << " slice " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Copy,
    ::testing::Values(
        CopyCase{"MipChain2D", {8, 8, 0, 0, Format::Rgba16Float}, {8, 8, 0, 0, Format::Rgba16Float}, true},
        CopyCase{"CubeEveryFaceAndMip", {4, 4, 0, 6, Format::Rgba16Float, true}, {4, 4, 0, 6, Format::Rgba16Float, true}, true},
        CopyCase{"DepthMipChain", {8, 8, 0, 0, Format::Depth32Float}, {8, 8, 0, 0, Format::Depth32Float}, true},
        CopyCase{"Rgba32OneLevel", {6, 3, 1, 0, Format::Rgba32Float}, {6, 3, 1, 0, Format::Rgba32Float}, true},
        CopyCase{"CubeInto2DRefused", {4, 4, 0, 6, Format::Rgba16Float, true}, {4, 4, 0, 0, Format::Rgba16Float}, false},
        CopyCase{"FormatMismatchRefused", {8, 8, 1, 0, Format::Rgba16Float}, {8, 8, 1, 0, Format::Rgba32Float}, false},
        CopyCase{"SizeMismatchRefused", {8, 8, 1, 0, Format::Rgba8Unorm}, {4, 4, 1, 0, Format::Rgba8Unorm}, false},
        CopyCase{"MipCountMismatchRefused", {8, 8, 0, 0, Format::Rgba8Unorm}, {8, 8, 1, 0, Format::Rgba8Unorm}, false}),
    [](const auto& info) { return std::string(info.param.name); });

using Mips = GlTest;

TEST_F(Mips, GenerateMipsAveragesFromTheTopLevel) {
  Target t = MakeTarget(4, 4, Format::Rgba32Float, 0);
  ASSERT_EQ(device->GetTextureDesc(t.texture).mipLevels, 3);
  Fill(*device, t.texture, 0.75f);  // lower levels hold stale values before generation
  Bind(t);
  device->SetShader(kVs, Shader(kQuadVs, kVs));
  device->SetShader(kPs, Shader("float4 PS(float4 p : SV_Position) : SV_Target { return float4(floor(p.xy), 0, 1); }", kPs));
  device->DrawInstanced(6, 1, 0, 0);
  device->SetRenderTargets(0, nullptr, {});
  device->GenerateMips(t.srv);
  std::vector<float> mip1 = Read(t.texture, 1);
  EXPECT_TRUE(Near(Pixel(mip1, 2, 0, 0), {0.5f, 0.5f, 0, 1}));
  EXPECT_TRUE(Near(Pixel(mip1, 2, 1, 0), {2.5f, 0.5f, 0, 1}));
  EXPECT_TRUE(Near(Pixel(mip1, 2, 0, 1), {0.5f, 2.5f, 0, 1}));
  EXPECT_TRUE(Near(Read(t.texture, 2), {1.5f, 1.5f, 0, 1}));
}

TEST_F(Mips, DrawIntoOneMipAndSampleAViewOfIt) {
  // Render into mip 1 only, then read it through a view whose top level is mip 1.
  Target t = MakeTarget(8, 8, Format::Rgba32Float, 0);
  Fill(*device, t.texture, 0.75f);
  RenderTargetViewId mip1 = device->CreateRenderTargetView(t.texture, {1});
  device->SetRenderTargets(1, &mip1, {});
  device->SetViewport({0, 0, 4, 4, 0, 1});
  device->SetShader(kVs, Shader(kQuadVs, kVs));
  device->SetShader(kPs, Shader("float4 PS() : SV_Target { return float4(2, 0, 0, 1); }", kPs));
  device->DrawInstanced(6, 1, 0, 0);
  EXPECT_NEAR(Read(t.texture, 0)[0], FillValue(0.75f, 0, 0), 1e-6);  // mip 0 untouched
  EXPECT_NEAR(Read(t.texture, 1)[4 * 15], 2.0f, 1e-6);

  ShaderViewId fromMip1 = device->CreateShaderView(t.texture, {ViewDimension::Texture2D, 1, 1});
  Target out = MakeTarget(1, 1, Format::Rgba32Float);
  Bind(out);
  device->SetShader(kPs, Shader(R"(
Texture2D tex : register(t0); SamplerState s : register(s0);
float4 PS() : SV_Target { return tex.SampleLevel(s, float2(0.5, 0.5), 0); })", kPs));
  device->SetShaderView(kPs, 0, fromMip1);
  device->SetSampler(kPs, 0, device->CreateSampler({}));
  device->DrawInstanced(6, 1, 0, 0);
  EXPECT_TRUE(Near(Read(out.texture), {2, 0, 0, 1}));
}

using BackBuffer = GlTest;

TEST_F(BackBuffer, IsAnRgba8TargetOfTheScreenSizeThatReadsBack) {
  TextureId back = device->BackBuffer();
  TextureDesc desc = device->GetTextureDesc(back);
  EXPECT_EQ(desc.width, device->ScreenWidth());
  EXPECT_EQ(desc.height, device->ScreenHeight());
  EXPECT_EQ(desc.format, Format::Rgba8Unorm);
  RenderTargetViewId view = device->CreateRenderTargetView(back, {});
  const float colour[4] = {1, 0.5f, 0, 1};
  device->ClearRenderTarget(view, colour);
  device->Present();
  std::vector<uint8_t> bytes(size_t(desc.width) * desc.height * 4);
  ASSERT_TRUE(device->ReadTexture(back, 0, 0, ReadType::UInt8, bytes.data(), bytes.size()));
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 128);
  EXPECT_EQ(bytes[bytes.size() - 2], 0);
}

TEST(WindowPresent, BlitsTheBackBufferUprightAtTheDrawableSize) {
  // A window of the executable's window layer (SDL2 here, Win32 on Windows).
  auto window = fx::platform::Window::Create({.title = "fx test", .fullscreen = false, .width = 48, .height = 24});
  ASSERT_NE(window, nullptr) << fx::platform::LastError();
  // Under Wine the window may still change size while its first messages arrive.
  window->PumpMessages();
  {
    DeviceDesc desc;
    desc.window = window->Handle();
    desc.noVsync = true;  // a virtual display has no vertical blank to wait for
    std::string error;
    auto device = CreateGraphicsDevice(desc, &error);
    ASSERT_NE(device, nullptr) << error;
    int w = 0, h = 0;
    window->DrawableSize(w, h);
    EXPECT_EQ(device->ScreenWidth(), w);
    EXPECT_EQ(device->ScreenHeight(), h);
    // Top half red, bottom half blue in the back buffer.
    RenderTargetViewId view = device->CreateRenderTargetView(device->BackBuffer(), {});
    const float blue[4] = {0, 0, 1, 1};
    device->ClearRenderTarget(view, blue);
    device->SetRenderTargets(1, &view, {});
    device->SetViewport({0, 0, float(w), float(h) / 2, 0, 1});
    device->SetShader(kVs, device->CreateShader(TranslateHlsl(kQuadVs, kVs)));
    device->SetShader(kPs, device->CreateShader(TranslateHlsl("float4 PS() : SV_Target { return float4(1,0,0,1); }", kPs)));
    device->DrawInstanced(6, 1, 0, 0);
    device->Present();
    // The picture fills the window at the size it has when presented.
    window->DrawableSize(w, h);
    ASSERT_GT(w * h, 0);
    // The window's rows count from the bottom: its last row is the top of the picture.
    // Mesa's software path keeps the presented picture in the back buffer after the
    // swap (its front buffer does not read back under a virtual display).
    std::vector<uint8_t> rows(size_t(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const uint8_t* bottom = &rows[0];
    const uint8_t* top = &rows[size_t(h - 1) * w * 4];
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[2], 0);
    EXPECT_EQ(bottom[0], 0);
    EXPECT_EQ(bottom[2], 255);
  }
}

}  // namespace
}  // namespace fx::platform::gfx
