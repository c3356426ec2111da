#include <gtest/gtest.h>

#include "gpu/render_device.h"
#include "gpu/shaders.h"
#include "platform/gfx/recording_device.h"
#include "program/engine.h"
#include "program/stream_builder.h"

namespace fx {
namespace {

using namespace platform::gfx;

// A project of ShaderDef commands in one never-called block, on a recording device.
struct ShaderProject {
  explicit ShaderProject(std::vector<std::tuple<const char*, int, const char*>> shaders) {
    StartRenderDevice(engine, DeviceDesc{.kind = DeviceKind::Recording, .width = 64, .height = 64});
    StreamBuilder b;
    b.Add("ProjectStart").Add("FrameStart").Add("FrameEnd").Add("Block", {{"name", "sLib"}});
    for (auto& [name, includeOnly, source] : shaders)
      b.Add("ShaderDef", {{"name", name}, {"includeOnly", includeOnly}, {"source", source}});
    b.Add("Return");
    LoadProject(engine, b.Bytes());
  }
  RecordingDevice& Recorder() { return static_cast<RecordingDevice&>(*engine.gpu.render.device); }
  int ShadersCreated() {
    int n = 0;
    for (const RecordedCall& c : Recorder().Calls()) n += c.text.rfind("CreateShader(", 0) == 0;
    return n;
  }
  Engine engine;
};

TEST(ShaderIncludes, DirectivesExpandEarlierSourcesInOrder) {
  struct Case {
    const char* what;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"two includes", "//include lib\r\n//include light\r\nX", "  LIBLIGHT//include lib\r\n//include light\r\nX"},
      {"two spaces", "//include  quadvs\nX", "  QUAD//include  quadvs\nX"},
      {"no space", "//includequadvs X", "  QUAD//includequadvs X"},
      {"an underscore ends the name", "//include my_lib X", "  MY//include my_lib X"},
      {"a later shader is not there yet", "//include later X", "  //include later X"},
      {"its own name", "//include self X", "  //include self X//include self X"},
      {"twice is twice", "//include lib //include lib", "  LIBLIB//include lib //include lib"},
      {"in a comment, mid-line", "int a; // see //include light", "  LIGHTint a; // see //include light"},
      {"unknown name", "//include nothing", "  //include nothing"},
  };
  for (const Case& c : cases) {
    ShaderProject p({{"lib", 1, "LIB"}, {"light", 1, "LIGHT"}, {"quadvs", 1, "QUAD"}, {"my", 1, "MY"},
                     {"self", 0, c.source}, {"later", 1, "LATER"}});
    Engine& e = p.engine;
    // As the declaration pass sees it while compiling "self": five names declared.
    e.interp.shaderCount = 0;
    uint8_t* cursor = e.ProjectStart();
    while (*cursor != 0 && e.interp.shaderCount < 5) {
      if (*cursor == 17) e.interp.shaderNameList[e.interp.shaderCount++] = reinterpret_cast<const char*>(cursor + 1);
      cursor += e.commands[*cursor].size;
    }
    const char* own = e.interp.shaderNameList[4] + 33;
    EXPECT_EQ(AssembleShaderSource(e, own), c.expected) << c.what;
  }
}

constexpr const char* kComplete = R"(
float4 VS(uint id : SV_VertexID) : SV_Position { return float4(0, 0, 0, 1); }
float4 PS() : SV_Target0 { return float4(1, 0, 0, 1); })";
constexpr const char* kVertexOnly = R"(
float4 VS(uint id : SV_VertexID) : SV_Position { return float4(0, 0, 0, 1); })";

TEST(ShaderDef, CompilesOnTheFirstFrameAndRetriesOnlyIncompleteOrdinarySlots) {
  ShaderProject p({{"lib", 1, "float helper() { return 1; }"},
                   {"quadvs", 1, kVertexOnly},
                   {"good", 0, kComplete},
                   {"noPixel", 0, kVertexOnly},
                   {"noPixelOnce", 1, kVertexOnly}});
  RunFrame(p.engine);
  const ShaderTable& t = p.engine.gpu.shaders;
  EXPECT_FALSE(t.slots[0].vertexShader);  // no entry point: nothing compiles
  EXPECT_TRUE(t.slots[1].vertexShader);
  EXPECT_FALSE(t.slots[1].pixelShader);
  EXPECT_TRUE(t.slots[2].Complete());
  EXPECT_TRUE(t.slots[3].vertexShader);
  EXPECT_FALSE(t.slots[3].pixelShader);
  EXPECT_EQ(p.ShadersCreated(), 1 + 2 + 1 + 1);
  EXPECT_EQ(p.engine.interp.nextShaderSlot, 5);

  // Later frames compile only "noPixel" again (ordinary and incomplete).
  for (int frame = 0; frame < 3; ++frame) {
    p.Recorder().ClearCalls();
    RunFrame(p.engine);
    EXPECT_EQ(p.ShadersCreated(), 1) << frame;
  }
}

}  // namespace
}  // namespace fx
