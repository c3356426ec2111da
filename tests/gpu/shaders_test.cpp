#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/render_device.h"
#include "gpu/shaders.h"
#include "platform/gfx/shader_store.h"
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
    engine.translations.translate = platform::gfx::TranslateHlsl;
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


// What a player without a translator makes of the shaders stored for its
// project is what one that translates makes of the project: every slot holds
// the same stages, and the same failures reach the sink with the same messages
// (include-only libraries, a vertex-only shader, texts that fail in either
// stage, includes, one text in two slots, and a project cut at slot 255).
struct Failure {
  int slot;
  ShaderStage stage;
  std::string messages;
  friend bool operator==(const Failure&, const Failure&) = default;
};

void KeepFailure(void* context, const Program&, int slot, const char*, ShaderStage stage, std::string_view messages) {
  static_cast<std::vector<Failure>*>(context)->push_back({slot, stage, std::string(messages)});
}

std::vector<StoredShader> Translated(const std::vector<std::string>& texts) {
  std::vector<StoredShader> out;
  for (const std::string& text : texts) {
    const ShaderCode vertex = TranslateHlsl(text, ShaderStage::Vertex, "VS");
    const bool known = std::any_of(out.begin(), out.end(),
                                   [&](const StoredShader& s) { return s.key == StoredShaderKey(text, ShaderStage::Vertex); });
    if (known) continue;
    out.push_back({StoredShaderKey(text, ShaderStage::Vertex), vertex});
    if (vertex.ok) out.push_back({StoredShaderKey(text, ShaderStage::Pixel), TranslateHlsl(text, ShaderStage::Pixel, "PS")});
  }
  return out;
}

TEST(StoredShaders, APlayerWithoutTranslatorFillsEverySlotAsOneThatTranslates) {
  constexpr const char* kPixelFails = R"(
float4 VS(uint id : SV_VertexID) : SV_Position { return float4(0, 0, 0, 1); }
float4 PS() : SV_Target { return undefinedThing; }
)";
  StreamBuilder b;
  b.Add("ProjectStart").Add("FrameStart").Add("FrameEnd").Add("Block", {{"name", "sLib"}});
  const std::tuple<const char*, int, const char*> shaders[] = {
      {"lib", 1, "float helper() { return 1; }"}, {"quadvs", 1, kVertexOnly}, {"good", 0, kComplete},
      {"broken", 0, "broken {"},                {"pixelFails", 0, kPixelFails}, {"same", 0, kComplete},
      {"uses", 0, "//include lib\n//include later\n//include uses\nfloat4 VS() : SV_Position { return helper(); }\n"
                  "float4 PS() : SV_Target { return 1; }"},
      {"later", 1, "float other() { return 2; }"}};
  for (auto& [name, includeOnly, source] : shaders)
    b.Add("ShaderDef", {{"name", name}, {"includeOnly", includeOnly}, {"source", source}});
  // Past the 254 names and 255 slots the engine keeps (more than a checked
  // project holds): the slot counter wraps after 254, skipping 255.
  for (int i = 0; i < 246; ++i) b.Add("ShaderDef", {{"name", "x" + std::to_string(i)}, {"source", kComplete}});
  // Slot 254, the last: its own name is past the list, so it includes only lib.
  b.Add("ShaderDef", {{"name", "last"}, {"source", "//include last\n//include lib\n"}});
  for (int i = 0; i < 3; ++i) b.Add("ShaderDef", {{"name", "past"}, {"source", i == 1 ? kVertexOnly : "//include past\n"}});
  b.Add("Return");
  const std::vector<uint8_t> bytes = b.Bytes();
  const std::vector<std::string> texts = StartShaderTexts(bytes);
  ASSERT_EQ(texts.size(), 257u);  // slot 255 is skipped; the last two go to slots 0 and 1
  EXPECT_EQ(texts[6].find("float helper()"), 2u);  // "  " then lib; "later" is not declared yet
  EXPECT_EQ(texts[254], std::string("  float helper() { return 1; }//include last\n//include lib\n"));

  ShaderProject translating(b), stored(b);
  stored.engine.translations.translate = nullptr;
  std::string error;
  int crash = -1;
  ASSERT_TRUE(UseStoredShaders(stored.engine.translations, texts, Translated(texts), &error, &crash)) << error;
  EXPECT_EQ(crash, 0);
  std::vector<Failure> failures[2];
  translating.engine.gpu.shaders.errorSink = {KeepFailure, &failures[0]};
  stored.engine.gpu.shaders.errorSink = {KeepFailure, &failures[1]};
  for (int frame = 0; frame < 3; ++frame) {
    RunFrame(translating.engine);
    RunFrame(stored.engine);
  }
  for (int slot = 0; slot < kShaderSlots; ++slot) {
    const ShaderSlot &a = translating.engine.gpu.shaders.slots[slot], &s = stored.engine.gpu.shaders.slots[slot];
    EXPECT_EQ(bool(a.vertexShader), bool(s.vertexShader)) << slot;
    EXPECT_EQ(bool(a.pixelShader), bool(s.pixelShader)) << slot;
  }
  EXPECT_TRUE(translating.engine.gpu.shaders.slots[2].Complete());
  EXPECT_TRUE(translating.engine.gpu.shaders.slots[0].vertexShader);  // "lib" replaced by a later text
  EXPECT_FALSE(translating.engine.gpu.shaders.slots[4].pixelShader);
  EXPECT_EQ(stored.engine.translations.compiles, 0);
  EXPECT_GE(failures[0].size(), 4u);
  EXPECT_EQ(failures[0], failures[1]);

  EXPECT_EQ(translating.ShadersCreated(), stored.ShadersCreated());
}

// Stored shaders that do not belong to the project's texts are refused.
TEST(StoredShaders, ShadersThatDoNotMatchTheTextsAreRefused) {
  const std::vector<std::string> texts = {std::string("  ") + kComplete, "  broken {"};
  const std::vector<StoredShader> good = Translated(texts);
  ASSERT_EQ(good.size(), 3u);  // both stages of the first, the failed vertex stage of the second
  std::vector<StoredShader> otherText = good, noPixel = good, extra = good, wrongStage = good, crashed = good;
  otherText[0].key = StoredShaderKey("  another text", ShaderStage::Vertex);
  noPixel.erase(noPixel.begin() + 1);
  extra.push_back({StoredShaderKey("  unused", ShaderStage::Vertex), good[2].code});
  wrongStage[1].code.stage = ShaderStage::Vertex;
  crashed[2].crashSignal = 11;
  const struct {
    const char* what;
    std::vector<StoredShader> stored;
    const char* error;  // empty: accepted
    int crash;
  } cases[] = {
      {"as translated", good, "", 0},
      {"a key of another text", otherText, "its stored shaders do not match its shaders (shader 0, vertex stage)", 0},
      {"a pixel stage missing", noPixel, "its stored shaders do not match its shaders (shader 0, pixel stage)", 0},
      {"a stage under the other stage's key", wrongStage, "its stored shaders do not match its shaders (shader 0, pixel stage)", 0},
      {"an entry of no text", extra, "its stored shaders hold one that none of its shaders compiles", 0},
      {"a text the translator crashed on", crashed, "", 11},
  };
  for (const auto& c : cases) {
    // Through the stored bytes, as a player reads them.
    std::vector<StoredShader> read;
    std::string error;
    ASSERT_TRUE(ReadShaderStore(WriteShaderStore(c.stored), read, &error)) << c.what << ": " << error;
    TranslationCache cache;
    int crash = -1;
    EXPECT_EQ(UseStoredShaders(cache, texts, read, &error, &crash), std::string(c.error).empty()) << c.what;
    if (std::string(c.error).empty()) {
      EXPECT_EQ(crash, c.crash) << c.what;
      EXPECT_EQ(cache.texts.size(), 2u) << c.what;
      EXPECT_EQ(cache.texts.at(ShaderTextHash(texts[0])).pixel.glsl, good[1].code.glsl) << c.what;
    } else {
      EXPECT_EQ(error, c.error) << c.what;
      EXPECT_TRUE(cache.texts.empty()) << c.what;
    }
  }
  // Damaged bytes: any byte changed, or the store cut short.
  const std::vector<uint8_t> bytes = WriteShaderStore(good);
  std::vector<StoredShader> read;
  std::string error;
  for (size_t at = 0; at < bytes.size(); at += 97) {
    std::vector<uint8_t> bent = bytes;
    bent[at] ^= 0x20;
    EXPECT_FALSE(ReadShaderStore(bent, read, &error)) << at;
  }
  EXPECT_FALSE(ReadShaderStore(std::span(bytes).first(bytes.size() - 1), read, &error));
  EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace fx
