// The bundled show: it assembles, has the shape of a project, every shader
// compiles in both stages with its includes, and every assigned opcode appears.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/shaders.h"
#include "platform/gfx/shader_code.h"
#include "program/bytes.h"
#include "app/engine.h"
#include "program/schema.h"
#include "program/validate.h"
#include "tools/fxs/assembler.h"

namespace fx {
namespace {

namespace fs = std::filesystem;

const fs::path kProjectDir = fs::path(FX_SOURCE_DIR) / "project";

bool ReadWhole(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return true;
}

const std::vector<uint8_t>& ShowStream() {
  static const std::vector<uint8_t> stream = [] {
    std::string text;
    if (!ReadWhole(kProjectDir / "show.fxs", text)) return std::vector<uint8_t>{};
    const fxs::Assembly a = fxs::Assemble(text, [](const std::string& path, std::string& bytes, std::string& error) {
      if (ReadWhole(kProjectDir / path, bytes)) return true;
      error = "cannot read " + path;
      return false;
    });
    for (const fxs::Diagnostic& d : a.errors) ADD_FAILURE() << "show.fxs:" << d.line << ":" << d.column << ": " << d.message;
    return a.bytes;
  }();
  return stream;
}

struct Command {
  uint8_t opcode;
  const uint8_t* at;
};

std::vector<Command> Commands(const std::vector<uint8_t>& stream) {
  std::vector<Command> out;
  for (size_t p = 0; p < stream.size() && stream[p] != kEnd; p += Describe(stream[p]).size) {
    EXPECT_TRUE(Describe(stream[p]).Assigned()) << "opcode " << int(stream[p]) << " at " << p;
    if (!Describe(stream[p]).Assigned()) break;
    out.push_back({stream[p], stream.data() + p});
  }
  return out;
}

std::string NameOf(const Command& c) { return ReadName(c.at + 1); }
uint8_t FieldU8(const Command& c, std::string_view field) { return ReadU8(c.at, Describe(c.opcode).Field(field)->offset); }

constexpr std::array kMusicOpcodes = {kTempo,  kTrack,    kPattern,   kNoteRow, kEnvelope, kEnvelopePoint, kOscillator, kSongEnd,
                                      kMasterMix, kSaturator, kMultiTap, kShaper, kFilter, kDelayLine, kModSource};

bool IsMusic(uint8_t op) {
  for (uint8_t m : kMusicOpcodes)
    if (m == op) return true;
  return false;
}

TEST(Show, Assembles) { ASSERT_FALSE(ShowStream().empty()); }

TEST(Show, EveryAssignedPictureOpcodeAppears) {
  std::array<int, 256> count{};
  for (const Command& c : Commands(ShowStream())) ++count[c.opcode];
  for (int op = 1; op < kOpcodeCount; ++op) {
    if (!Describe(static_cast<uint8_t>(op)).Assigned() || IsMusic(static_cast<uint8_t>(op))) continue;
    EXPECT_GT(count[op], 0) << Describe(static_cast<uint8_t>(op)).name << " does not appear";
  }
}

TEST(Show, EveryMusicOpcodeAppears) {
  std::array<int, 256> count{};
  for (const Command& c : Commands(ShowStream())) ++count[c.opcode];
  for (uint8_t op : kMusicOpcodes) EXPECT_GT(count[op], 0) << Describe(op).name << " does not appear";
}

TEST(Show, HasTheShapeOfAProject) {
  const std::vector<Command> cmds = Commands(ShowStream());
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.front().opcode, kProjectStart);
  std::vector<std::string> blocks;
  for (const Command& c : cmds)
    if (c.opcode == kBlock) blocks.push_back(NameOf(c));
  size_t frameStart = 0, frameEnd = 0;
  for (size_t i = 0; i < cmds.size(); ++i) {
    if (cmds[i].opcode == kFrameStart) frameStart = i;
    if (cmds[i].opcode == kFrameEnd) frameEnd = i;
  }
  ASSERT_GT(frameStart, 0u);
  ASSERT_GT(frameEnd, frameStart);
  // The first-frame section calls set-up blocks and sets a depth camera.
  bool setUpCall = false, depthCamera = false;
  for (size_t i = 1; i < frameStart; ++i) {
    setUpCall |= cmds[i].opcode == kCall;
    depthCamera |= cmds[i].opcode == kCamera && FieldU8(cmds[i], "depth") != 0;
  }
  EXPECT_TRUE(setUpCall);
  EXPECT_TRUE(depthCamera);
  // The frame ends with a call of SCENE, then TimeSpan.
  ASSERT_GE(frameEnd, 2u);
  EXPECT_EQ(cmds[frameEnd - 1].opcode, kTimeSpan);
  ASSERT_EQ(cmds[frameEnd - 2].opcode, kCall);
  const uint8_t called = FieldU8(cmds[frameEnd - 2], "block");
  ASSERT_LT(called, blocks.size());
  EXPECT_EQ(blocks[called], "SCENE");
  for (const char* name : {"MAIN", "post", "SCENE"}) EXPECT_NE(std::find(blocks.begin(), blocks.end(), name), blocks.end()) << name;
  // Nothing but blocks follows FrameEnd.
  EXPECT_EQ(cmds[frameEnd + 1].opcode, kBlock);
}

TEST(Show, BakesGeometryIntoFloatTargetsAndAnEnvironmentCube) {
  int positions = 0, normals = 0, cubes = 0;
  for (const Command& c : Commands(ShowStream())) {
    if (c.opcode != kTargetDef) continue;
    const uint8_t size = FieldU8(c, "sizeCode"), format = FieldU8(c, "formatCode");
    positions += size == 4 && format == 3;
    normals += size == 4 && format == 2;
    cubes += FieldU8(c, "cube") == 1;
  }
  EXPECT_GT(positions, 0);
  EXPECT_EQ(positions, normals);
  EXPECT_EQ(cubes, 1);
}

// Each ShaderDef compiled as the player compiles it: its "//include" names
// resolved against the shaders declared so far, then both stages translated.
TEST(Show, EveryShaderCompilesInBothStages) {
  const std::vector<uint8_t>& stream = ShowStream();
  ASSERT_FALSE(stream.empty());
  Engine engine;
  engine.translations.translate = platform::gfx::TranslateHlsl;
  LoadProject(engine, stream);
  std::set<std::string> includeOnly;
  int compiled = 0;
  for (const Command& c : Commands(stream)) {
    if (c.opcode != kShaderDef) continue;
    const uint8_t* cmd = engine.ProjectStart() + (c.at - stream.data());
    Interpreter& in = engine.interp;
    in.shaderNameList[in.shaderCount++] = reinterpret_cast<const char*>(cmd + 1);
    in.shaderNameList[in.shaderCount] = nullptr;
    if (FieldU8(c, "includeOnly") == 1) {
      includeOnly.insert(NameOf(c));
      continue;
    }
    const std::string text = AssembleShaderSource(engine, reinterpret_cast<const char*>(cmd + 34));
    for (auto stage : {platform::gfx::ShaderStage::Vertex, platform::gfx::ShaderStage::Pixel}) {
      const platform::gfx::ShaderCode code = platform::gfx::TranslateHlsl(text, stage);
      EXPECT_TRUE(code.ok) << NameOf(c) << (stage == platform::gfx::ShaderStage::Vertex ? " VS" : " PS") << ":\n"
                           << code.messages;
    }
    ++compiled;
  }
  EXPECT_EQ(includeOnly, (std::set<std::string>{"lib", "quadvs", "light", "resolve"}));
  EXPECT_GT(compiled, 0);
}

}  // namespace
}  // namespace fx
