// Render commands on the recording device: what each binds, clears, copies,
// uploads and draws, built as streams and run with RunFrame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "audio/audio_data.h"
#include "gpu/render_fixture.h"
#include "program/bytes.h"

namespace fx {
namespace {

using namespace platform::gfx;
using testing::Floats;
using testing::Id;
using testing::RenderProject;

// The trailing parenthesis closes the call text the recorder logs, so the result matches the tail
// of a SetShaderView line.
std::string View(ShaderViewId v) { return "view " + Id(v.id) + ")"; }

// Size codes give 2048 for 6, 512 for 4, half and quarter of the 1920 x 1080 screen for 8 and 9.
// In every case the copy index equals formatCode × 10 + sizeCode: format 2, size 8 gives 28, and
// format 3, size 9 gives 39.
TEST(TargetDef, MakesTexturesViewsAndCopyIndicesOfItsCodes) {
  struct Case {
    const char* what;
    int sizeCode, formatCode, cube, noViews;
    TextureDesc colour;
    int renderViews, depthViews, copyIndex;
  };
  // A 2048 texture has 12 mips, yet only 11 get views. A cube gets six face views at mip 0 only,
  // while its depth texture stays a plain 2D chain with 11 depth views.
  const Case cases[] = {
      {"2048, format 0: 12 levels, 11 with views", 6, 0, 0, 0, {2048, 2048, 12, 1, Format::Rgba8Unorm}, 11, 11, 6},
      {"half screen, format 2", 8, 2, 0, 0, {960, 540, 1, 1, Format::Rgba16Float}, 1, 1, 28},
      {"quarter screen, format 3", 9, 3, 0, 0, {480, 270, 1, 1, Format::Rgba32Float}, 1, 1, 39},
      {"cube: six face views, a 2D depth chain", 6, 2, 1, 0, {2048, 2048, 12, 6, Format::Rgba16Float, true}, 6, 11,
       26},
      {"no views: colour texture and view only", 4, 1, 0, 1, {512, 512, 10, 1, Format::Rgba8Snorm}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The screen size set here is what the half and quarter screen size codes are measured
    // against.
    RenderProject p(DeviceKind::Recording, 1920, 1080);
    p.Load(StreamBuilder().Add("ProjectStart").Add("TargetDef", {{"sizeCode", c.sizeCode},
                                                                  {"formatCode", c.formatCode},
                                                                  {"cube", c.cube},
                                                                  {"noViews", c.noViews}}));
    p.Run();
    const RenderTarget& t = p.Target(0);
    // at() throws if the texture was never created, so a missing colour texture fails loudly
    // instead of comparing a default description.
    EXPECT_EQ(p.Recorder().textureDescs.at(t.colourTexture.id), c.colour) << c.what;
    EXPECT_TRUE(t.colourView) << c.what;
    EXPECT_EQ(p.Recorder().GetViewTexture(t.colourView), t.colourTexture) << c.what;
    // Counts the non-null views over every mip and cube face, so views made at unexpected mips or
    // faces change the totals.
    int rtvs = 0, dsvs = 0;
    for (int m = 0; m < kMaxTargetMips; ++m) {
      for (int f = 0; f < kCubeFaces; ++f) rtvs += bool(t.renderViews[m][f]);
      dsvs += bool(t.depthViews[m]);
    }
    EXPECT_EQ(rtvs, c.renderViews) << c.what;
    EXPECT_EQ(dsvs, c.depthViews) << c.what;
    // A noViews target gets no depth texture at all, which is why the depth checks below are
    // skipped for it.
    EXPECT_EQ(bool(t.depthTexture), c.noViews == 0) << c.what;
    if (c.noViews) continue;
    const TextureDesc depth = p.Recorder().textureDescs.at(t.depthTexture.id);
    // Depth mirrors the colour texture's width, height and mips but has array size 0 even for a
    // cube, in the Depth32Float format.
    EXPECT_EQ(depth, (TextureDesc{c.colour.width, c.colour.height, c.colour.mipLevels, 0, Format::Depth32Float}))
        << c.what;
    EXPECT_EQ(t.copyIndex, c.copyIndex) << c.what;
    EXPECT_EQ(t.sizeCode, c.sizeCode) << c.what;
  }
}

// Size code 5 is a 1024 square, so mip 1 is 512, which sets the viewport below.
TEST(TargetSelect, MipOneOfA1024TargetGetsItsViewsAndAHalfViewportAndClearsThere) {
  RenderProject p;
  p.Load(StreamBuilder()
             .Add("ProjectStart")
             .Add("TargetDef", {{"sizeCode", 5}})
             .Add("FrameStart")
             .Add("TargetSelect", {{"target", 0}, {"mip", 1}})
             .Add("Clear", {{"colour", 1}, {"depth", 1}, {"red", 255}, {"green", 128}, {"alpha", 255}})
             .Add("Clear", {{"red", 255}}));  // both bytes zero: nothing happens
  p.Run();
  const RenderTarget& t = p.Target(0);
  // The views of mip 1 were made on mip 1 of the two textures.
  const auto made = p.Texts("Create");
  EXPECT_NE(std::find(made.begin(), made.end(),
                      "CreateRenderTargetView(texture " + Id(t.colourTexture.id) + ", mip 1, slice 0) -> rtv " +
                          Id(t.renderViews[1][0].id)),
            made.end());
  EXPECT_NE(std::find(made.begin(), made.end(),
                      "CreateDepthView(texture " + Id(t.depthTexture.id) + ", mip 1) -> dsv " + Id(t.depthViews[1].id)),
            made.end());

  // The first bind comes from the TargetSelect; FrameStart evidently records none before it.
  const RecordedCall& bind = *p.Calls("SetRenderTargets")[0];
  EXPECT_EQ(bind.bound.colourCount, 1);
  EXPECT_EQ(bind.bound.colour[0], t.renderViews[1][0]);
  EXPECT_EQ(bind.bound.depth, t.depthViews[1]);
  EXPECT_EQ(p.Calls("SetViewport")[0]->bound.viewport, (Viewport{0, 0, 512, 512, 0, 1}));
  EXPECT_EQ(t.currentMip, 1);
  // Only the first Clear produces calls; the second sets colour bytes without a colour or depth
  // flag.
  EXPECT_EQ(p.Texts("Clear"), (std::vector<std::string>{
                                  "ClearRenderTarget(rtv " + Id(t.renderViews[1][0].id) + ", 1 0.501961 0 1)",
                                  "ClearDepth(dsv " + Id(t.depthViews[1].id) + ", 1)"}));
}

// A cube binds all six faces of mip 0 as separate outputs and no depth view. The clear colour
// defaults to zero and the depth clear value is 1.
TEST(TargetSelect, CubeTargetTakesSixFaceOutputsAndNoDepthAndClearsFaceZero) {
  RenderProject p;
  p.Load(StreamBuilder()
             .Add("ProjectStart")
             .Add("TargetDef", {{"sizeCode", 6}, {"formatCode", 2}, {"cube", 1}})
             .Add("FrameStart")
             .Add("TargetSelect", {{"target", 0}})
             .Add("Clear", {{"colour", 1}, {"depth", 1}}));
  p.Run();
  const RenderTarget& t = p.Target(0);
  const BoundState& b = p.Calls("SetRenderTargets")[0]->bound;
  ASSERT_EQ(b.colourCount, 6);
  for (int face = 0; face < 6; ++face) {
    EXPECT_EQ(b.colour[face], t.renderViews[0][face]) << face;
    EXPECT_TRUE(b.colour[face]) << face;
  }
  EXPECT_FALSE(b.depth);
  EXPECT_EQ(p.Calls("SetViewport")[0]->bound.viewport, (Viewport{0, 0, 2048, 2048, 0, 1}));
  // Only face 0 and the depth view of mip 0 are cleared.
  EXPECT_EQ(p.Texts("Clear"), (std::vector<std::string>{"ClearRenderTarget(rtv " + Id(t.renderViews[0][0].id) +
                                                            ", 0 0 0 0)",
                                                        "ClearDepth(dsv " + Id(t.depthViews[0].id) + ", 1)"}));
}

// A target without views (noViews, or never declared, at any mip) binds no
// output: draws after it go nowhere and a Clear clears nothing.
TEST(TargetSelect, ATargetWithoutViewsBindsNothingAndClearsNothing) {
  // Target 0 declared with noViews, mip 40 beyond any chain, and target 5 never declared: each
  // must still produce a SetRenderTargets call.
  for (const auto& [target, mip] : {std::pair{0, 0}, std::pair{0, 40}, std::pair{5, 0}, std::pair{5, 200}}) {
    SCOPED_TRACE(::testing::Message() << "target " << target << ", mip " << mip);
    RenderProject p;
    p.Load(StreamBuilder()
               .Add("ProjectStart")
               .Add("TargetDef", {{"sizeCode", 4}, {"noViews", 1}})
               .Add("FrameStart")
               .Add("TargetSelect", {{"target", target}, {"mip", mip}})
               .Add("Clear", {{"colour", 1}, {"depth", 1}}));
    p.Run();
    const BoundState& b = p.Calls("SetRenderTargets")[0]->bound;
    // An empty bind may report either no outputs or a null first output; both mean nothing is
    // drawn to.
    EXPECT_FALSE(b.colourCount > 0 && b.colour[0]);
    EXPECT_FALSE(b.depth);
    EXPECT_TRUE(p.Texts("Clear").empty());
  }
}

// Only the MipGenerate after a TargetSelect acts; the one before any selection and the one after
// ScreenSelect find the screen current and do nothing.
TEST(MipGenerate, RebuildsTheCurrentTargetsChainAndLeavesTheScreenAlone) {
  RenderProject p;
  p.Load(StreamBuilder()
             .Add("ProjectStart")
             .Add("TargetDef", {{"sizeCode", 3}})
             .Add("FrameStart")
             .Add("MipGenerate")
             .Add("TargetSelect", {{"target", 0}})
             .Add("MipGenerate")
             .Add("ScreenSelect")
             .Add("MipGenerate"));
  p.Run();
  EXPECT_EQ(p.Texts("GenerateMips"),
            (std::vector<std::string>{"GenerateMips(view " + Id(p.Target(0).colourView.id) + ")"}));
}

// Eight quarter-screen targets; the list picks five of them, with target 2 selected first so that
// its depth goes with the list.
TEST(TargetList, FiveAddsBindFiveOutputsWithViewsMadeOncePerTarget) {
  RenderProject p;
  StreamBuilder b;
  b.Add("ProjectStart");
  for (int i = 0; i < 8; ++i) b.Add("TargetDef", {{"sizeCode", 9}, {"formatCode", 2}});
  b.Add("FrameStart").Add("TargetSelect", {{"target", 2}}).Add("TargetList");
  for (int n : {2, 4, 5, 6, 7}) b.Add("TargetListAdd", {{"target", n}});
  b.Add("TargetListSelect")
      .Add("ScreenSelect")
      .Add("TargetListSelect")   // the list stays available; the screen's depth goes with it
      .Add("TargetList")         // emptied
      .Add("TargetListSelect");  // no colour output, only depth
  p.Load(b);

  std::vector<RenderTargetViewId> firstViews;
  for (int frame = 0; frame < 3; ++frame) {
    p.Run();
    // Frame 1 makes the 8 mip-0 views of the targets and one list view per listed target.
    EXPECT_EQ(p.Calls("CreateRenderTargetView").size(), frame == 0 ? 8u + 5u : 0u) << frame;
    const auto binds = p.Calls("SetRenderTargets");
    // The sixth bind is the screen, rebound after the command walk ends; it is not a command of
    // this stream.
    ASSERT_EQ(binds.size(), 6u);  // select, list, screen, list, list, the screen after the walk
    const BoundState& list = binds[1]->bound;
    ASSERT_EQ(list.colourCount, 5);
    EXPECT_EQ(list.depth, p.Target(2).depthViews[0]);
    int i = 0;
    for (int n : {2, 4, 5, 6, 7}) {
      EXPECT_EQ(p.Recorder().GetViewTexture(list.colour[i]), p.Target(n).colourTexture) << n;
      if (frame == 0) firstViews.push_back(list.colour[i]);
      EXPECT_EQ(list.colour[i], firstViews[i]) << "frame " << frame << ", target " << n;
      ++i;
    }
    // ScreenSelect binds the back buffer view as output 0.
    EXPECT_EQ(binds[2]->bound.colour[0], p.engine.gpu.render.backBufferView);
    const BoundState& again = binds[3]->bound;
    EXPECT_EQ(again.colourCount, 5);
    EXPECT_EQ(again.colour[4], firstViews[4]);
    // After ScreenSelect the list keeps its colour outputs but takes the screen's main depth view.
    EXPECT_EQ(again.depth, p.engine.gpu.render.mainDepthView);
    // An emptied list still binds the main depth view but no colour output.
    EXPECT_EQ(binds[4]->bound.colourCount, 0);
    EXPECT_EQ(binds[4]->bound.depth, p.engine.gpu.render.mainDepthView);
  }
}

// A frame of commands after a set-up section with three targets: 0 a 512 square
// of format 0, 1 a 2048 cube of format 2, 2 a 512 square of format 2 (copy 24).
StreamBuilder ThreeTargets() {
  // Target 2 is the one whose copy index 24 and depth copy 4 the texture and pass tests expect.
  StreamBuilder b;
  b.Add("ProjectStart")
      .Add("TargetDef", {{"sizeCode", 4}})
      .Add("TargetDef", {{"sizeCode", 6}, {"formatCode", 2}, {"cube", 1}})
      .Add("TargetDef", {{"sizeCode", 4}, {"formatCode", 2}})
      .Add("ShaderDef", {{"source", testing::kPlainShader}})
      .Add("FrameStart");
  return b;
}

// The blend table index here is mode × 5 + operation: mode 1, operation 0 gives 5, and mode 3,
// operation 4 gives 19. A cull override replaces the CullMode value, both in the raster state and
// in the cull float sent to b5.
TEST(StateCommands, SelectTheirTableEntriesAndCullReachesB5WithTheNextObjectTransform) {
  struct Case {
    const char* what;
    std::function<void(StreamBuilder&)> frame;
    std::function<void(const RenderProject&, const BoundState&)> check;
  };
  const Case cases[] = {
      {"blend 1, 0 is alpha blending, entry 5",
       [](StreamBuilder& b) { b.Add("BlendMode", {{"mode", 1}}); },
       [](const RenderProject& p, const BoundState& s) {
         EXPECT_EQ(s.blend, p.engine.gpu.render.blendStates[5]);
         EXPECT_EQ(std::vector<float>(s.blendFactor, s.blendFactor + 4), (std::vector<float>{0, 0, 0, 0}));
         EXPECT_EQ(s.sampleMask, 0xFFFFFFFFu);
       }},
      {"blend 0, 3 is entry 3, not blending",
       [](StreamBuilder& b) { b.Add("BlendMode", {{"operation", 3}}); },
       [](const RenderProject& p, const BoundState& s) {
         EXPECT_EQ(s.blend, p.engine.gpu.render.blendStates[3]);
         EXPECT_FALSE(BlendStateDesc(3).renderTarget[0].blendEnable);
       }},
      {"blend 3, 4 is the last entry",
       [](StreamBuilder& b) { b.Add("BlendMode", {{"mode", 3}, {"operation", 4}}); },
       [](const RenderProject& p, const BoundState& s) { EXPECT_EQ(s.blend, p.engine.gpu.render.blendStates[19]); }},
      {"depth 2 with stencil reference 1",
       [](StreamBuilder& b) { b.Add("DepthMode", {{"depth", 2}}); },
       [](const RenderProject& p, const BoundState& s) {
         EXPECT_EQ(s.depthState, p.engine.gpu.render.depthStates[2]);
         EXPECT_EQ(s.stencilRef, 1u);
       }},
      {"cull 2 culls back faces",
       [](StreamBuilder& b) { b.Add("CullMode", {{"cull", 2}}); },
       [](const RenderProject& p, const BoundState& s) {
         EXPECT_EQ(s.raster, p.engine.gpu.render.rasterStates[2]);
         EXPECT_EQ(p.engine.scene.object.cull[0], 2.0f);
       }},
      {"cull override 1 makes cull 2 cull nothing",
       [](StreamBuilder& b) { b.Add("PassOptions", {{"cullOverride", 1}}).Add("CullMode", {{"cull", 2}}); },
       [](const RenderProject& p, const BoundState& s) {
         EXPECT_EQ(s.raster, p.engine.gpu.render.rasterStates[0]);
         EXPECT_EQ(p.engine.scene.object.cull[0], 0.0f);
       }},
      {"cull override 3 makes cull 0 cull back faces",
       [](StreamBuilder& b) { b.Add("PassOptions", {{"cullOverride", 3}}).Add("CullMode", {{"cull", 0}}); },
       [](const RenderProject& p, const BoundState& s) {
         EXPECT_EQ(s.raster, p.engine.gpu.render.rasterStates[2]);
         EXPECT_EQ(p.engine.scene.object.cull[0], 2.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderProject p;
    StreamBuilder b = ThreeTargets();
    c.frame(b);
    p.Load(b);
    p.Run();
    // The last recorded call carries the device state as the frame leaves it, so the state
    // commands' effect is read there.
    c.check(p, p.Recorder().Calls().back().bound);
  }

  // The cull value travels with the next ObjectTransform, not with the CullMode.
  RenderProject p;
  StreamBuilder b = ThreeTargets();
  const FieldList unit = {{"scaleX", 1000}, {"scaleY", 1000}, {"scaleZ", 1000}};
  b.Add("ObjectTransform", unit).Add("CullMode", {{"cull", 2}}).Add("ObjectTransform", unit);
  p.Load(b);
  p.Run();
  const BufferId b5 = p.engine.gpu.draw.objectConstantsBuffer;
  const auto uploads = p.Uploads(b5);
  ASSERT_EQ(uploads.size(), 2u);
  ASSERT_EQ(uploads[0]->bytes.size(), 160u);
  EXPECT_EQ(Floats(uploads[0]->bytes, 128), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Floats(uploads[1]->bytes, 128), (std::vector<float>{2, 0, 0, 0, 0, 0, 0, 0}));
  // Each upload is logged before b5 is bound, so the first upload's recorded state has no buffer
  // in register 5 yet.
  EXPECT_FALSE(uploads[0]->bound.stage(ShaderStage::Vertex).constantBuffers[5]);  // bound after the upload
  EXPECT_EQ(p.Recorder().Calls().back().bound.stage(ShaderStage::Vertex).constantBuffers[5], b5);
  EXPECT_EQ(p.Recorder().Calls().back().bound.stage(ShaderStage::Pixel).constantBuffers[5], b5);
}

// The sampler index in these cases is filter × 4 + address: address 1 gives 1, filter 1 with
// address 3 gives 7, and filter 3 gives the shadow sampler. Stages 0 binds the pixel stage, 1 the
// vertex stage, 2 both and 3 none. Source 0 is colour, 1 depth, 2 the colour copy, 3 the depth
// copy, and 4 nothing.
TEST(TextureBind, SourcesStagesSamplersCopiesAndTextureSize) {
  struct Case {
    const char* what;
    std::function<void(StreamBuilder&)> frame;
    std::function<std::vector<std::string>(const Engine&)> bindings, copies;
    bool copyTaken;
    int sizeRegister, size;
  };
  // Builds the text the recorder logs for a SetSampler call, so the expected lists compare as
  // strings in log order.
  auto sampler = [](const Engine& e, const char* stage, int n, int index) {
    return std::string("SetSampler(") + stage + ", s" + std::to_string(n) + ", sampler " +
           Id(e.gpu.render.samplers[index].id) + ")";
  };
  auto view = [](const char* stage, int n, ShaderViewId v) {
    return std::string("SetShaderView(") + stage + ", t" + std::to_string(n) + ", " + View(v);
  };
  auto none = [](const Engine&) { return std::vector<std::string>{}; };
  // Target 2 (size 4, format 2) copied: colour copy 24, depth copy 4.
  auto copiesOfTarget2 = [](const Engine& e) {
    return std::vector<std::string>{
        "CopyResource(texture " + Id(e.gpu.copies.colourCopies[24].id) + " <- texture " +
            Id(e.gpu.targets[2].colourTexture.id) + ") -> copied",
        "CopyResource(texture " + Id(e.gpu.copies.depthCopies[4].id) + " <- texture " +
            Id(e.gpu.targets[2].depthTexture.id) + ") -> copied"};
  };
  const Case cases[] = {
      {"cube colour view to both stages, vertex first, view before sampler",
       [](StreamBuilder& b) {
         b.Add("TextureBind", {{"register", 3}, {"target", 1}, {"address", 1}, {"stages", 2}});
       },
       [&](const Engine& e) {
         const ShaderViewId v = e.gpu.targets[1].colourView;
         return std::vector<std::string>{view("vs", 3, v), sampler(e, "vs", 3, 1), view("ps", 3, v),
                                         sampler(e, "ps", 3, 1)};
       },
       none, false, 3, 2048},
      {"depth view to the vertex stage",
       [](StreamBuilder& b) {
         b.Add("TextureBind", {{"register", 2}, {"filter", 1}, {"address", 3}, {"stages", 1}, {"source", 1}});
       },
       [&](const Engine& e) {
         return std::vector<std::string>{view("vs", 2, e.gpu.targets[0].depthShaderView), sampler(e, "vs", 2, 7)};
       },
       none, false, 2, 0},
      {"filter 3 is the comparison sampler whatever the address",
       [](StreamBuilder& b) { b.Add("TextureBind", {{"register", 4}, {"filter", 3}, {"address", 2}, {"source", 1}}); },
       [&](const Engine& e) {
         return std::vector<std::string>{view("ps", 4, e.gpu.targets[0].depthShaderView),
                                         sampler(e, "ps", 4, kShadowSampler)};
       },
       none, false, 4, 0},
      {"a colour copy ignores byte 2: size 4, format 2 is copy 24",
       [](StreamBuilder& b) {
         // The copy is of the selected target 2, while the bind's target field 0 goes unused for
         // source 2.
         b.Add("TargetSelect", {{"target", 2}}).Add("TextureBind", {{"target", 0}, {"source", 2}});
       },
       [&](const Engine& e) {
         return std::vector<std::string>{view("ps", 0, e.gpu.copies.colourCopyViews[24]), sampler(e, "ps", 0, 0)};
       },
       copiesOfTarget2,
       true, 0, 0},
      {"copy mode 1 binds the depth copy made before, without copying",
       [](StreamBuilder& b) {
         // Copy mode 1 binds the existing depth copy view without a CopyResource, so passCopyTaken
         // stays false.
         b.Add("PassOptions", {{"copyMode", 1}})
             .Add("TargetSelect", {{"target", 2}})
             .Add("TextureBind", {{"register", 1}, {"source", 3}});
       },
       [&](const Engine& e) {
         return std::vector<std::string>{view("ps", 1, e.gpu.copies.depthCopyViews[4]), sampler(e, "ps", 1, 0)};
       },
       none, false, 1, 0},
      // Codes past the table and targets never declared play: they bind nothing.
      {"stage code 3 binds nothing, and the target's size is kept all the same",
       [](StreamBuilder& b) { b.Add("TextureBind", {{"register", 5}, {"target", 0}, {"stages", 3}}); },
       none, none, false, 5, 512},
      {"source 4 binds nothing, but a copy is taken as for every source from 2 on",
       [](StreamBuilder& b) { b.Add("TargetSelect", {{"target", 2}}).Add("TextureBind", {{"source", 4}}); },
       none,
       copiesOfTarget2,
       true, 0, 0},
      {"a target no TargetDef declares binds no view",
       [](StreamBuilder& b) { b.Add("TextureBind", {{"register", 6}, {"target", 9}}); },
       [&](const Engine& e) {
         // An undeclared target binds a null view but still sets the sampler, and its size
         // register reads 0.
         return std::vector<std::string>{view("ps", 6, ShaderViewId{}), sampler(e, "ps", 6, 0)};
       },
       none, false, 6, 0},
      {"a cube's six slices do not fit its copy: refused; its depth copies",
       [](StreamBuilder& b) {
         // Target 1 is a six-slice cube while colour copy 26 holds one slice, so the colour copy
         // is refused and the depth copy goes ahead. passCopyTaken is still set true.
         b.Add("PassOptions", {{"copyMode", 2}})
             .Add("TargetSelect", {{"target", 1}})
             .Add("TextureBind", {{"source", 2}});
       },
       [&](const Engine& e) {
         return std::vector<std::string>{view("ps", 0, e.gpu.copies.colourCopyViews[26]), sampler(e, "ps", 0, 0)};
       },
       [](const Engine& e) {
         return std::vector<std::string>{
             "CopyResource(texture " + Id(e.gpu.copies.colourCopies[26].id) + " <- texture " +
                 Id(e.gpu.targets[1].colourTexture.id) + ") -> refused",
             "CopyResource(texture " + Id(e.gpu.copies.depthCopies[6].id) + " <- texture " +
                 Id(e.gpu.targets[1].depthTexture.id) + ") -> copied"};
       },
       true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderProject p;
    StreamBuilder b = ThreeTargets();
    c.frame(b);
    p.Load(b);
    p.Run();
    // The "SetS" prefix collects both SetShaderView and SetSampler lines, so their relative order
    // is checked as well.
    EXPECT_EQ(p.Texts("SetS"), c.bindings(p.engine));
    EXPECT_EQ(p.Texts("CopyResource"), c.copies(p.engine));
    EXPECT_EQ(p.engine.gpu.draw.passCopyTaken, c.copyTaken);
    // A colour source records its target's size (2048 for the cube, 512 for target 0); depth and
    // copy sources record 0.
    EXPECT_EQ(p.engine.gpu.draw.textureSize[c.sizeRegister], c.size);
  }
}

// The grid a pass draws: b1 and b4 as uploaded, and the draw call, if any.
TEST(DrawPass, GridSizesLevelOfDetailAndVertexCounts) {
  // Vertices are width × height × 6 × instances: 64 × 64 × 6 gives 24576. 4096 × 10922 × 6 is
  // 268,419,072, within 2^28, but one more row gives 268,443,648, which is refused. 18919² × 6
  // passes 2^31 − 1, and 26755² × 6 (4,294,980,150) passes 2^32.
  struct Case {
    const char* what;
    std::function<void(StreamBuilder&)> frame;
    std::vector<float> b1Head;  // the first floats of b1; the rest is zero
    std::vector<float> ainfo;   // b4 floats 4 to 7; empty: no draw reached the upload
    const char* draw;           // null: no draw
  };
  const Case cases[] = {
      {"density 2 doubles a 32 x 32 grid",
       [](StreamBuilder& b) {
         b.Add("GridDensity", {{"density", 2}})
             .Add("DrawPass", {{"gridWidth", 32}, {"gridHeight", 32}, {"params", {100, -5, 7}}});
       },
       {64, 64, 100, -5, 7}, {1, 0, 64, 64}, "DrawInstanced(24576, 1, 0, 0)"},
      {"density 2 makes a full-screen 1 x 1 pass 2 x 2",
       [](StreamBuilder& b) {
         b.Add("GridDensity", {{"density", 2}}).Add("DrawPass", {{"gridWidth", 1}, {"gridHeight", 1}});
       },
       {2, 2}, {1, 0, 2, 2}, "DrawInstanced(24, 1, 0, 0)"},
      {"level of detail raises a 1 x 1 grid to 2 x 2; b1 keeps the size before it",
       [](StreamBuilder& b) { b.Add("DrawPass", {{"gridWidth", 1}, {"gridHeight", 1}}).Add("GridLod"); },
       {1, 1}, {9, 0, 2, 2}, "DrawInstanced(24, 1, 0, 0)"},
      {"64 x 64 before the camera with a 512 texture at t0: level 3",
       [](StreamBuilder& b) { b.Add("DrawPass", {{"gridWidth", 64}, {"gridHeight", 64}}).Add("GridLod"); },
       {64, 64}, {3, 0, 64, 64}, "DrawInstanced(24576, 1, 0, 0)"},
      {"behind the camera the level is lodMin - 1, here 1: the grid halves",
       [](StreamBuilder& b) {
         b.Add("DrawPass", {{"gridWidth", 64}, {"gridHeight", 64}})
             .Add("ObjectTransform", {{"posZ", -2000}})
             .Add("GridLod", {{"lodMin", 2}, {"lodMax", 5}});
       },
       {64, 64}, {4, 0, 32, 32}, "DrawInstanced(6144, 1, 0, 0)"},
      {"instance count 8", [](StreamBuilder& b) { b.Add("DrawPass", {{"instances", 8}, {"gridWidth", 1}, {"gridHeight", 1}}); },
       {1, 1}, {1, 0, 1, 1}, "DrawInstanced(6, 8, 0, 0)"},
      {"the largest grid of 4096 columns a draw may ask for: 2^28 vertices at most",
       [](StreamBuilder& b) { b.Add("DrawPass", {{"gridWidth", 4096}, {"gridHeight", 10922}}); },
       {4096, 10922}, {1, 0, 4096, 10922}, "DrawInstanced(268419072, 1, 0, 0)"},
      {"one row more asks for more than a draw may: nothing is drawn",
       [](StreamBuilder& b) { b.Add("DrawPass", {{"gridWidth", 4096}, {"gridHeight", 10923}}); },
       {4096, 10923}, {1, 0, 4096, 10923}, nullptr},
      {"instances count: 64 x 64 cells x 6 x 65535 instances draws nothing",
       [](StreamBuilder& b) { b.Add("DrawPass", {{"instances", 65535}, {"gridWidth", 64}, {"gridHeight", 64}}); },
       {64, 64}, {1, 0, 64, 64}, nullptr},
      {"a vertex count beyond a signed 32-bit count draws nothing",
       [](StreamBuilder& b) { b.Add("DrawPass", {{"gridWidth", 18919}, {"gridHeight", 18919}}); },
       {18919, 18919}, {1, 0, 18919, 18919}, nullptr},
      {"a vertex count beyond 32 bits draws nothing",
       [](StreamBuilder& b) { b.Add("DrawPass", {{"gridWidth", 26755}, {"gridHeight", 26755}}); },
       {26755, 26755}, {1, 0, 26755, 26755}, nullptr},
      {"the largest fields with density 255 draw nothing",
       [](StreamBuilder& b) {
         b.Add("GridDensity", {{"density", 255}}).Add("DrawPass", {{"gridWidth", 65535}, {"gridHeight", 65535}});
       },
       {65535.0f * 255, 65535.0f * 255}, {1, 0, 65535.0f * 255, 65535.0f * 255}, nullptr},
      {"density 0 gives an empty grid that draws nothing",
       [](StreamBuilder& b) {
         b.Add("GridDensity", {{"density", 0}}).Add("DrawPass", {{"gridWidth", 4}, {"gridHeight", 4}});
       },
       {0, 0}, {1, 0, 0, 0}, nullptr},
      {"density 0 with level of detail: no texture term, the grid is raised to 2 x 2",
       [](StreamBuilder& b) {
         b.Add("GridDensity", {{"density", 0}})
             .Add("DrawPass", {{"gridWidth", 4}, {"gridHeight", 4}})
             .Add("GridLod");
       },
       {0, 0}, {0, 0, 2, 2}, "DrawInstanced(24, 1, 0, 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderProject p;
    StreamBuilder b = ThreeTargets();
    // The main camera one unit behind the origin, the object at the origin, t0 a 512 target.
    b.Add("Camera", {{"useDefault", 1}})
        .Add("ObjectTransform", {{"scaleX", 1000}, {"scaleY", 1000}, {"scaleZ", 1000}})
        .Add("TextureBind", {{"target", 0}});
    c.frame(b);
    // Grids past what a draw may ask for are refused at load; they run here unchecked.
    if (c.draw) p.Load(b); else p.LoadUnchecked(b);
    p.Run();
    const auto b1 = p.Uploads(p.engine.gpu.draw.passParametersBuffer);
    ASSERT_EQ(b1.size(), 1u);
    // b1 is always 36 floats: the grid size before level of detail, then the params, with the rest
    // zero.
    std::vector<float> expected(36, 0.0f);
    std::copy(c.b1Head.begin(), c.b1Head.end(), expected.begin());
    EXPECT_EQ(Floats(b1[0]->bytes), expected);
    const auto b4 = p.Uploads(p.engine.gpu.draw.gridConstantsBuffer);
    ASSERT_EQ(b4.size(), 1u);
    // b4 starts with 0, 0, 0, 1; floats 6 and 7 hold the grid actually drawn after density and
    // level of detail.
    std::vector<float> grid = {0, 0, 0, 1};
    grid.insert(grid.end(), c.ainfo.begin(), c.ainfo.end());
    grid.resize(12, 0.0f);
    EXPECT_EQ(Floats(b4[0]->bytes), grid);
    EXPECT_EQ(p.Texts("DrawInstanced"), c.draw ? std::vector<std::string>{c.draw} : std::vector<std::string>{});
  }
}

TEST(DrawPass, LevelOfDetailWritesTheGridIntoTheCommand) {
  RenderProject p;
  StreamBuilder b = ThreeTargets();
  b.Add("DrawPass", {{"gridWidth", 3}, {"gridHeight", 1}});
  // The offset of the DrawPass command is kept so its stored grid fields can be read back after
  // the run.
  const int64_t pass = b.LastOffset();
  b.Add("GridLod");
  p.Load(b);
  p.Run();
  // After GridLod the 32-bit fields at bytes 41 and 45 of the command hold 3 and 2: the height of
  // 1 was raised to 2 and written into the stream in place.
  EXPECT_EQ(ReadS32(p.engine.ProjectStart() + pass, 41), 3);
  EXPECT_EQ(ReadS32(p.engine.ProjectStart() + pass, 45), 2);
}

// Children still run (the CullMode reaches the raster state) and the b1 buffer is created, but
// with width 0 nothing is uploaded or copied and no draw is issued, despite copy 1.
TEST(DrawPass, WidthZeroRunsItsChildrenAndDrawsNothing) {
  RenderProject p;
  StreamBuilder b = ThreeTargets();
  b.Add("DrawPass", {{"gridWidth", 0}, {"gridHeight", 5}, {"copy", 1}}).Add("CullMode", {{"cull", 2}});
  p.Load(b);
  p.Run();
  EXPECT_EQ(p.Recorder().Calls().back().bound.raster, p.engine.gpu.render.rasterStates[2]);
  EXPECT_TRUE(p.engine.gpu.draw.passParametersBuffer);  // made before the grid is looked at
  EXPECT_TRUE(p.Calls("UpdateBuffer").empty());
  EXPECT_TRUE(p.Calls("CopyResource").empty());
  EXPECT_TRUE(p.Calls("DrawInstanced").empty());
}

TEST(DrawPass, CopyStepOnTheScreenAndOnTargets) {
  struct Case {
    const char* what;
    std::function<void(StreamBuilder&)> frame;
    // On the screen both copies use index 7; on target 2 they use colour 24 and depth 4. A
    // CopySampler sets s0 and s1 alike, with the same filter × 4 + address index.
    int colourCopy, depthCopy, sampler;  // what t0, t1 and s0, s1 hold at the draw; -1: see `t0`
    int copies;                          // CopyResource calls of the frame
    bool mips;                           // the current target's mips were generated first
  };
  const Case cases[] = {
      {"request 1 on the screen copies the back buffer and main depth into copies 7",
       [](StreamBuilder& b) {
         b.Add("CopySampler", {{"address", 2}}).Add("DrawPass", {{"copy", 1}, {"gridWidth", 1}, {"gridHeight", 1}});
       },
       7, 7, 2, 2, false},
      {"request 2 on the screen generates no mips",
       [](StreamBuilder& b) { b.Add("DrawPass", {{"copy", 2}, {"gridWidth", 1}, {"gridHeight", 1}}); }, 7, 7, 0, 2,
       false},
      {"request 2 on a target generates its mips, then copies",
       [](StreamBuilder& b) {
         b.Add("CopySampler", {{"filter", 1}, {"address", 3}})
             .Add("TargetSelect", {{"target", 2}})
             .Add("DrawPass", {{"copy", 2}, {"gridWidth", 1}, {"gridHeight", 1}});
       },
       24, 4, 7, 2, true},
      {"the copy binding comes after a child's binding of t0",
       [](StreamBuilder& b) {
         b.Add("TargetSelect", {{"target", 2}})
             .Add("DrawPass", {{"copy", 1}, {"gridWidth", 1}, {"gridHeight", 1}})
             .Add("TextureBind", {{"target", 0}});
       },
       24, 4, 0, 2, false},
      {"a child that bound without copying (copy mode 1) leaves the copy to the pass",
       [](StreamBuilder& b) {
         b.Add("TargetSelect", {{"target", 2}})
             .Add("DrawPass", {{"copy", 1}, {"gridWidth", 1}, {"gridHeight", 1}})
             .Add("PassOptions", {{"copyMode", 1}})
             .Add("TextureBind", {{"register", 5}, {"source", 2}});
       },
       24, 4, 0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderProject p;
    StreamBuilder b = ThreeTargets();
    c.frame(b);
    p.Load(b);
    p.Run();
    const Engine& e = p.engine;
    EXPECT_EQ(p.Calls("CopyResource").size(), size_t(c.copies));
    for (const RecordedCall* copy : p.Calls("CopyResource")) EXPECT_NE(copy->text.find("-> copied"), std::string::npos);
    const auto draws = p.Calls("DrawInstanced");
    ASSERT_EQ(draws.size(), 1u);
    const StageBindings& ps = draws[0]->bound.stage(ShaderStage::Pixel);
    EXPECT_EQ(ps.views[0], e.gpu.copies.colourCopyViews[c.colourCopy]);
    EXPECT_EQ(ps.views[1], e.gpu.copies.depthCopyViews[c.depthCopy]);
    EXPECT_EQ(ps.samplers[0], e.gpu.render.samplers[c.sampler]);
    EXPECT_EQ(ps.samplers[1], e.gpu.render.samplers[c.sampler]);
    const auto mips = p.Texts("GenerateMips");
    EXPECT_EQ(mips.size(), c.mips ? 1u : 0u);
    if (c.mips) {
      EXPECT_EQ(mips[0], "GenerateMips(view " + Id(e.gpu.targets[2].colourView.id) + ")");
      // Calls returns pointers into the recorder's log, so comparing addresses compares log
      // positions.
      EXPECT_LT(p.Calls("GenerateMips")[0], p.Calls("CopyResource")[0]);  // in log order
    }
  }
}

// A child that copied sets passCopyTaken, so the pass makes no copy and binds nothing at t0 or t1.
// t0 keeps target 0's colour view bound before the pass and t1 stays empty.
TEST(DrawPass, AChildThatCopiedSuppressesThePassCopyAndItsBindings) {
  RenderProject p;
  StreamBuilder b = ThreeTargets();
  b.Add("TextureBind", {{"target", 0}})  // t0 before the pass: target 0's colour
      .Add("TargetSelect", {{"target", 2}})
      .Add("DrawPass", {{"copy", 1}, {"gridWidth", 1}, {"gridHeight", 1}})
      .Add("TextureBind", {{"register", 5}, {"source", 2}});
  p.Load(b);
  p.Run();
  const Engine& e = p.engine;
  EXPECT_EQ(p.Calls("CopyResource").size(), 2u);  // the child's copy only
  const StageBindings& ps = p.Calls("DrawInstanced")[0]->bound.stage(ShaderStage::Pixel);
  EXPECT_EQ(ps.views[5], e.gpu.copies.colourCopyViews[24]);
  EXPECT_EQ(ps.views[0], e.gpu.targets[0].colourView);
  EXPECT_FALSE(ps.views[1]);
  EXPECT_TRUE(e.gpu.draw.passCopyTaken);
}

// PassOptions, as a child of each DrawPass, sets pixelShaderMode for it. Mode 0 uses the slot's
// own pixel shader and 1 none; a mode m from 2 on takes slot m − 2's pixel shader, or none if that
// slot has none. An incomplete or undeclared slot leaves the previous shaders bound.
TEST(DrawPass, ShadersFollowPixelShaderModeAndAnIncompleteSlotBindsNone) {
  RenderProject p;
  StreamBuilder b;
  b.Add("ProjectStart")
      .Add("ShaderDef", {{"source", testing::kPlainShader}})
      .Add("ShaderDef", {{"source", testing::kOtherPixelShader}})
      .Add("ShaderDef", {{"source", testing::kVertexOnlyShader}})
      .Add("FrameStart");
  b.Add("DrawPass", {{"shader", 0}, {"gridWidth", 1}, {"gridHeight", 1}});
  b.Add("DrawPass", {{"shader", 0}, {"gridWidth", 1}, {"gridHeight", 1}}).Add("PassOptions", {{"pixelShaderMode", 1}});
  b.Add("DrawPass", {{"shader", 0}, {"gridWidth", 1}, {"gridHeight", 1}}).Add("PassOptions", {{"pixelShaderMode", 3}});
  b.Add("DrawPass", {{"shader", 2}, {"gridWidth", 1}, {"gridHeight", 1}});  // incomplete: keeps the last shaders
  b.Add("DrawPass", {{"shader", 1}, {"gridWidth", 1}, {"gridHeight", 1}}).Add("PassOptions", {{"pixelShaderMode", 4}});
  b.Add("DrawPass", {{"shader", 255}, {"gridWidth", 1}, {"gridHeight", 1}});  // a slot never declared: as before
  b.Add("DrawPass", {{"shader", 0}, {"gridWidth", 1}, {"gridHeight", 1}}).Add("PassOptions", {{"pixelShaderMode", 200}});
  // PassOptions with no fields is mode 0, so slot 1's own pair is used again.
  b.Add("DrawPass", {{"shader", 1}, {"gridWidth", 1}, {"gridHeight", 1}}).Add("PassOptions");
  p.Load(b);
  p.Run();
  ASSERT_TRUE(p.Slot(0).Complete() && p.Slot(1).Complete());
  ASSERT_FALSE(p.Slot(2).Complete());
  struct Expected {
    ShaderId vs, ps;
  };
  const Expected expected[] = {
      {p.Slot(0).vertexShader, p.Slot(0).pixelShader},  // mode 0: its own
      {p.Slot(0).vertexShader, {}},                     // mode 1: depth only
      {p.Slot(0).vertexShader, p.Slot(1).pixelShader},  // mode 3: slot 1's
      {p.Slot(0).vertexShader, p.Slot(1).pixelShader},  // incomplete slot: as before
      {p.Slot(1).vertexShader, {}},                     // mode 4: slot 2 has no pixel shader
      {p.Slot(1).vertexShader, {}},                     // slot 255, empty: as before
      {p.Slot(0).vertexShader, {}},                     // mode 200: slot 198 is empty
      {p.Slot(1).vertexShader, p.Slot(1).pixelShader},
  };
  const auto draws = p.Calls("DrawInstanced");
  ASSERT_EQ(draws.size(), std::size(expected));
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i]->bound.stage(ShaderStage::Vertex).shader, expected[i].vs) << i;
    EXPECT_EQ(draws[i]->bound.stage(ShaderStage::Pixel).shader, expected[i].ps) << i;
    // Frame constants, b1 and b4 reach both stages.
    for (ShaderStage s : {ShaderStage::Vertex, ShaderStage::Pixel}) {
      const StageBindings& st = draws[i]->bound.stage(s);
      EXPECT_EQ(st.constantBuffers[0], s == ShaderStage::Vertex ? p.engine.gpu.render.frameConstantsBufferVS
                                                                : p.engine.gpu.render.frameConstantsBufferPS);
      EXPECT_EQ(st.constantBuffers[1], p.engine.gpu.draw.passParametersBuffer);
      EXPECT_EQ(st.constantBuffers[4], p.engine.gpu.draw.gridConstantsBuffer);
    }
  }
}

}  // namespace
}  // namespace fx

namespace fx {
namespace {

using platform::gfx::BufferId;
using platform::gfx::ShaderStage;

// The audio data of the master mix reaches register b10 of both stages: one
// 24,576-byte buffer, made once, holding the AudioWave image as it stands.
TEST(AudioData, UploadsReachRegisterB10OfBothStages) {
  // Track 0 gets 0.5 and track 7 gets 0.25, so both ends of the level table can be found in the
  // image.
  RenderProject p;
  const float levels[kLevelTracks] = {0.5f, 0, 0, 0, 0, 0, 0, 0.25f};
  UpdateAudioWave(p.engine.audio.audioWave[0], levels, 32767.0f, -16383.5f);
  // Calls made while the engine was set up are dropped, so the one CreateConstantBuffer counted
  // belongs to the uploads.
  p.Recorder().ClearCalls();
  UploadAudioData(p.engine);
  // A second upload reuses the buffer made by the first, sends the whole image again and raises
  // the upload counter to 2.
  UploadAudioData(p.engine);
  const BufferId b10 = p.engine.gpu.draw.audioDataBuffer;
  ASSERT_TRUE(b10);
  EXPECT_EQ(p.Texts("CreateConstantBuffer").size(), 1u);
  EXPECT_EQ(p.Texts("CreateConstantBuffer(24576)").size(), 1u);
  const auto uploads = p.Uploads(b10);
  ASSERT_EQ(uploads.size(), 2u);
  ASSERT_EQ(uploads[0]->bytes.size(), 24576u);
  // Row 734 of 16 bytes holds 1, −0.5, 734, 0: the 32767 and −16383.5 passed to UpdateAudioWave
  // appear divided by 32767.
  EXPECT_EQ(Floats(uploads[0]->bytes, 734 * 16, 4), (std::vector<float>{1.0f, -0.5f, 734.0f, 0.0f}));
  // Levels start at row 735, and each track's entries are 100 rows (1600 bytes) apart, so track 7
  // begins at 735 × 16 + 7 × 100 × 16.
  const size_t vol = 735 * 16;
  EXPECT_EQ(Floats(uploads[0]->bytes, vol, 1)[0], 0.5f);
  EXPECT_EQ(Floats(uploads[0]->bytes, vol + 7 * 100 * 16, 1)[0], 0.25f);
  const auto& bound = p.Recorder().Calls().back().bound;
  EXPECT_EQ(bound.stage(ShaderStage::Vertex).constantBuffers[10], b10);
  EXPECT_EQ(bound.stage(ShaderStage::Pixel).constantBuffers[10], b10);
  EXPECT_EQ(p.engine.audio.audioDataUploads, 2);
}

}  // namespace
}  // namespace fx
