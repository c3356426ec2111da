#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gpu/render_device.h"
#include "gpu/shaders.h"
#include "testing/recording_device.h"
#include "app/engine.h"
#include "testing/stream_builder.h"

namespace fx {
namespace {

using namespace platform::gfx;

// A project of ShaderDef commands in one never-called block, on a recording device.
struct ShaderProject {
  explicit ShaderProject(std::vector<std::tuple<const char*, int, const char*>> shaders) {
    StreamBuilder b;
    b.Add("ProjectStart").Add("FrameStart").Add("FrameEnd").Add("Block", {{"name", "sLib"}});
    for (auto& [name, includeOnly, source] : shaders)
      b.Add("ShaderDef", {{"name", name}, {"includeOnly", includeOnly}, {"source", source}});
    b.Add("Return");
    Load(b);
  }
  explicit ShaderProject(const StreamBuilder& b) { Load(b); }
  void Load(const StreamBuilder& b) {
    StartRenderDevice(engine, CreateTestDevice({.kind = DeviceKind::Recording, .width = 64, .height = 64}));
    LoadProject(engine, b.Bytes());
  }
  RecordingDevice& Recorder() { return static_cast<RecordingDevice&>(*engine.gpu.render.device); }
  int ShadersCreated() {
    int n = 0;
    for (const RecordedCall& c : Recorder().Calls()) n += c.text.rfind("CreateShader(", 0) == 0;
    return n;
  }
  std::vector<uint32_t> Released() {
    std::vector<uint32_t> ids;
    for (const RecordedCall& c : Recorder().Calls())
      if (c.text.rfind("ReleaseShader(shader ", 0) == 0) ids.push_back(std::stoul(c.text.substr(21)));
    return ids;
  }
  // Rewrites the source of the slot-th ShaderDef in the loaded stream.
  void SetSource(int slot, const char* source) {
    uint8_t* cmd = engine.ProjectStart();
    for (int seen = 0; *cmd != 0; cmd += engine.commands[*cmd].size)
      if (*cmd == 17 && seen++ == slot) break;
    std::memset(cmd + 34, 0, kShaderTextBytes);
    std::memcpy(cmd + 34, source, std::strlen(source));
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
constexpr const char* kOtherComplete = R"(
float4 VS(uint id : SV_VertexID) : SV_Position { return float4(0, 0, 0, 1); }
float4 PS() : SV_Target0 { return float4(0, 1, 0, 1); })";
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

  // Later frames offer only "noPixel" (ordinary and incomplete) to the compiler,
  // and its text, compiled once already, is not compiled again.
  const int64_t compiles = p.engine.translations.compiles;
  for (int frame = 0; frame < 3; ++frame) {
    p.Recorder().ClearCalls();
    RunFrame(p.engine);
    EXPECT_EQ(p.ShadersCreated(), 0) << frame;
  }
  EXPECT_EQ(p.engine.translations.compiles, compiles);

  // A new text reaches only that slot: it completes it, and the vertex shader it
  // replaces is released. Complete and include-only slots are left alone.
  p.SetSource(2, kOtherComplete);
  p.SetSource(3, kComplete);
  p.SetSource(4, kOtherComplete);
  const ShaderId oldVertex = t.slots[3].vertexShader;
  p.Recorder().ClearCalls();
  RunFrame(p.engine);
  EXPECT_TRUE(t.slots[3].Complete());
  EXPECT_FALSE(t.slots[4].pixelShader);
  EXPECT_EQ(p.ShadersCreated(), 2);
  EXPECT_EQ(p.Released(), std::vector<uint32_t>{oldVertex.id});
}

// Without FrameStart every frame counts as the first: every slot is offered to
// the compiler every frame. Each distinct text compiles once; a slot whose text
// did not change keeps its shaders; a slot whose text changed releases the ones
// it replaces.
TEST(ShaderDef, EveryFrameFirstCompilesEachTextOnceAndReleasesWhatItReplaces) {
  StreamBuilder b;
  b.Add("ProjectStart").Add("FrameEnd");
  for (int i = 0; i < 40; ++i)
    b.Add("ShaderDef", {{"name", "s" + std::to_string(i)}, {"source", i % 2 ? kComplete : "broken {"}});
  ShaderProject p(b);
  for (int frame = 0; frame < 4; ++frame) RunFrame(p.engine);
  EXPECT_EQ(p.engine.translations.compiles, 2);
  EXPECT_EQ(p.ShadersCreated(), 20 * 2);  // one vertex and one pixel shader per complete slot
  EXPECT_TRUE(p.Released().empty());

  const ShaderTable& t = p.engine.gpu.shaders;
  const ShaderSlot before = t.slots[1];
  p.SetSource(1, kVertexOnly);  // compiles; its vertex stage replaces the old one
  p.SetSource(3, "still broken {");  // fails: the slot keeps both shaders
  p.Recorder().ClearCalls();
  RunFrame(p.engine);
  RunFrame(p.engine);
  EXPECT_EQ(p.engine.translations.compiles, 4);
  EXPECT_EQ(p.Released(), std::vector<uint32_t>{before.vertexShader.id});
  EXPECT_NE(t.slots[1].vertexShader, before.vertexShader);
  EXPECT_EQ(t.slots[1].pixelShader, before.pixelShader);  // "VS" alone: the pixel stage keeps its shader
  EXPECT_TRUE(t.slots[3].Complete());
}

}  // namespace
}  // namespace fx
