/*
 * Exercises ValidateProject on streams built with StreamBuilder or raw bytes: malformed streams,
 * out-of-range render fields, per-list and per-project limits, oversized draws and the project
 * buffer's end. Each check reads the returned problems: their byte offset, opcode, message and
 * warning flag. Warnings leave Ok() true, while errors make it false. The last test reads the
 * summary of blocks, tracks and opcode counts.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/engine.h"
#include "program/schema.h"
#include "testing/stream_builder.h"
#include "program/validate.h"

namespace fx {
namespace {

struct Case {
  const char* what;
  std::vector<uint8_t> stream;
  int64_t offset;
  const char* message;
};

// Concatenates count copies of one command, all with the same fields, ending in the builder's end
// byte.
std::vector<uint8_t> Repeat(const char* command, int count, FieldList fields = {}) {
  StreamBuilder b;
  for (int i = 0; i < count; ++i) b.Add(command, fields);
  return b.Bytes();
}

TEST(Validate, RejectsMalformedStreamsWithOffsetOpcodeAndReason) {
  // Blocks take 41 bytes, ShaderDefs 64042 and TargetDefs 45, so the first command past a limit
  // sits right after it: the 257th Block starts at 41 × 256.
  const int64_t blocks = 41 * 256, shaders = 64042 * 254, targets = 45 * 256;
  // ProjectStart is 40 bytes and Return 9, which places the raw byte at 40 or 9. The cut-short
  // Call needs 18 bytes, but only its 4 raw bytes plus the end byte remain, 5 in all. Blocks count
  // from 0, so after one Block, block 1 does not exist.
  const Case cases[] = {
      {"unassigned opcode", StreamBuilder().Add("ProjectStart").Raw({18, 0, 0}).Bytes(), 40,
       "opcode 18 (unassigned): unassigned opcode 18"},
      {"opcode past the table", StreamBuilder().Add("Return").Raw({200}).Bytes(), 9, "unassigned opcode 200"},
      {"command cut short", StreamBuilder().Add("Return").Raw({6, 1, 0, 0}).Bytes(), 9,
       "opcode 6 (Call): command cut short: needs 18 bytes, 5 remain"},
      {"257 blocks", Repeat("Block", 257), blocks, "more than 256 Block commands"},
      {"255 shaders", Repeat("ShaderDef", 255), shaders, "more than 254 ShaderDef commands"},
      {"257 targets", Repeat("TargetDef", 257), targets, "more than 256 TargetDef commands"},
      {"call of a missing block", StreamBuilder().Add("Block").Add("Call", {{"block", 1}}).Bytes(), 41,
       "opcode 6 (Call): block 1 names no block: the project declares 1"},
  };
  for (const Case& c : cases) {
    const Validation v = ValidateProject(c.stream);
    ASSERT_EQ(v.problems.size(), 1u) << c.what;
    EXPECT_EQ(v.problems[0].offset, c.offset) << c.what;
    EXPECT_NE(v.problems[0].ToString().find(c.message), std::string::npos)
        << c.what << ": " << v.problems[0].ToString();
  }
}

TEST(Validate, RenderCommandsNameWhatExistsAndCodesWithATableEntry) {
  // Two targets: a 1024 texture (size code 5, 10 mips with views) and a cube; one shader.
  auto project = [](FieldList command, const char* name) {
    StreamBuilder b;
    // Mip 9 is target 0's last mip with views, while for the cube target even mip 1 has none. No
    // target 3 exists, and shader 0 is the only shader.
    b.Add("TargetDef", {{"sizeCode", 5}}).Add("TargetDef", {{"sizeCode", 6}, {"cube", 1}});
    b.Add("TargetDef", {{"noViews", 1}}).Add("ShaderDef");
    const int64_t offset = b.Add(name, command).LastOffset();
    return std::make_pair(b.Bytes(), offset);
  };
  struct Case {
    const char* command;
    FieldList fields;
    const char* message;   // null: accepted
    bool warning = false;  // it plays all the same (it binds or draws nothing of its own)
  };
  // TextureBind with source 2 ignores the target byte, so target 7 passes, but source 1 uses it.
  // CopySampler codes combine as filter × 4 + address and need a table entry. Filter 0 with
  // address 4 is code 4, which exists, so it only warns, while 2 × 4 + 5 = 13 is an error.
  const Case cases[] = {
      {"TargetSelect", {{"target", 0}, {"mip", 9}}, nullptr},
      {"TargetSelect", {{"target", 0}, {"mip", 10}}, "mip 10 of target 0 has no views"},
      {"TargetSelect", {{"target", 1}, {"mip", 1}}, "mip 1 of target 1 has no views"},
      {"TargetSelect", {{"target", 2}}, "target 2 has no views (noViews)", true},
      {"TargetSelect", {{"target", 3}}, "target 3 names no target", true},
      {"DrawPass", {{"shader", 1}}, "shader 1 names no shader: the project declares 1 (the draw uses", true},
      {"TextureBind", {{"target", 7}, {"source", 2}}, nullptr},  // copies ignore the target byte
      {"TextureBind", {{"target", 7}, {"source", 1}}, "target 7 names no target", true},
      {"TextureBind", {{"stages", 3}}, "stages is 3, outside 0 .. 2: it binds nothing", true},
      {"TextureBind", {{"source", 4}}, "source is 4, outside 0 .. 3: it binds nothing", true},
      {"TargetListAdd", {{"target", 3}}, "target 3 names no target", true},
      {"TextureBind", {{"register", 16}}, "register is 16, outside 0 .. 15"},
      {"TextureBind", {{"filter", 3}, {"address", 3}}, nullptr},
      {"BlendMode", {{"mode", 4}}, "mode is 4, outside 0 .. 3"},
      {"BlendMode", {{"mode", 3}, {"operation", 5}}, "operation is 5, outside 0 .. 4"},
      {"DepthMode", {{"depth", 4}}, "depth is 4, outside 0 .. 3"},
      {"CullMode", {{"cull", 3}}, "cull is 3, outside 0 .. 2"},
      {"PassOptions", {{"cullOverride", 4}}, "cullOverride is 4, outside 0 .. 3"},
      {"PassOptions", {{"pixelShaderMode", 2}}, nullptr},
      {"PassOptions", {{"pixelShaderMode", 3}}, "pixelShaderMode 3 names shader 1", true},
      {"TargetDef", {{"sizeCode", 10}}, "sizeCode is 10, outside 0 .. 9"},
      {"TargetDef", {{"formatCode", 4}}, "formatCode is 4, outside 0 .. 3"},
      {"CopySampler", {{"filter", 3}}, "filter is 3, outside 0 .. 2"},
      {"CopySampler", {{"address", 4}}, "address is 4, outside 0 .. 3", true},  // sampler 4 exists
      {"CopySampler", {{"filter", 2}, {"address", 5}}, "filter x 4 + address is 13"},
      {"GridLod", {{"lodMax", 32}}, "lodMax is 32, outside 0 .. 31"},
  };
  for (const Case& c : cases) {
    const auto [bytes, offset] = project(c.fields, c.command);
    const Validation v = ValidateProject(bytes);
    if (c.message == nullptr) {
      EXPECT_TRUE(v.Ok()) << c.command << ": " << (v.Ok() ? "" : v.problems[0].ToString());
      continue;
    }
    // A bad field may bring more than one problem, so each case looks for any problem with its
    // text, then requires it at the command's own offset.
    const auto found = std::find_if(v.problems.begin(), v.problems.end(),
                                    [&](const Problem& p) { return p.message.find(c.message) != std::string::npos; });
    ASSERT_NE(found, v.problems.end()) << c.command << " " << c.message << ": "
                                       << (v.problems.empty() ? "no problem" : v.problems[0].ToString());
    EXPECT_EQ(found->offset, offset) << c.message;
    EXPECT_EQ(found->warning, c.warning) << c.message;
    // Warnings alone keep Ok() true, and an error makes it false.
    EXPECT_EQ(v.Ok(), c.warning) << c.message;
  }
}

TEST(Validate, AtMostEightTargetsPerList) {
  StreamBuilder b;
  // Nine targets exist, so only the per-list count can fail: eight adds pass, and the ninth gives
  // one problem at its own offset.
  for (int i = 0; i < 9; ++i) b.Add("TargetDef");
  b.Add("TargetList");
  for (int i = 0; i < 8; ++i) b.Add("TargetListAdd", {{"target", i}});
  EXPECT_TRUE(ValidateProject(b.Bytes()).Ok());
  const int64_t ninth = b.Add("TargetListAdd", {{"target", 8}}).LastOffset();
  const Validation v = ValidateProject(b.Bytes());
  ASSERT_EQ(v.problems.size(), 1u);
  EXPECT_EQ(v.problems[0].offset, ninth);
  // The second list's single add starts a fresh count and adds no problem.
  b.Add("TargetList").Add("TargetListAdd");  // a new list starts counting again
  EXPECT_EQ(ValidateProject(b.Bytes()).problems.size(), 1u);
}

// A draw asks for grid width x height x 6 vertices per instance, with the grid
// as large as the largest GridDensity of the project makes it. Past the bound
// the draw, as made, draws nothing: the project plays, and the author is warned.
TEST(Validate, WarnsOfDrawsThatMayAskForMoreVerticesThanOneDrawMay) {
  struct Case {
    const char* what;
    int density, instances, width, height;
    bool ok;
  };
  // The cases fit a count of width × d × height × d × 6 × instances, with d the largest density.
  // 4096 × 10922 × 6 = 268419072 is under 268435456, while 10923 rows exceed it. Density 2 on 2048
  // × 10922 doubles both sides, about twice the bound. The largest case comes to about 1.1e20,
  // past 2^64, so the count must not wrap.
  const Case cases[] = {
      {"the issue's frame of 1.4e14 vertices", 1, 65535, 18918, 18918, false},
      {"at the bound", 1, 1, 4096, 10922, true},
      {"one row past it", 1, 1, 4096, 10923, false},
      {"instances multiply", 1, 10923, 64, 64, false},
      {"instances at the bound", 1, 10922, 64, 64, true},
      {"the largest density anywhere counts", 2, 1, 2048, 10922, false},
      {"a 64 x 64 pass with a density of 255 somewhere", 255, 1, 64, 64, false},
      {"an empty grid asks for nothing", 255, 65535, 65535, 0, true},
      {"every field at its largest (no overflow on the way)", 255, 65535, 65535, 65535, false},
  };
  for (const Case& c : cases) {
    StreamBuilder b;
    b.Add("ShaderDef");
    const int64_t pass = b.Add("DrawPass", {{"instances", c.instances}, {"gridWidth", c.width}, {"gridHeight", c.height}})
                             .LastOffset();
    b.Add("GridDensity", {{"density", c.density}});  // after the pass: a later frame draws it so
    const Validation v = ValidateProject(b.Bytes());
    // An oversized draw only warns; the project stays valid.
    EXPECT_TRUE(v.Ok()) << c.what;
    if (c.ok) {
      EXPECT_TRUE(v.problems.empty()) << c.what << ": " << v.problems[0].ToString();
      continue;
    }
    ASSERT_EQ(v.problems.size(), 1u) << c.what;
    EXPECT_TRUE(v.problems[0].warning) << c.what;
    EXPECT_EQ(v.problems[0].offset, pass) << c.what;
    // 16 is DrawPass's opcode, since the problem sits at the pass's offset.
    EXPECT_EQ(v.problems[0].opcode, 16) << c.what;
    EXPECT_NE(v.problems[0].message.find("a draw of more than 268435456 vertices draws nothing"), std::string::npos)
        << v.problems[0].ToString();
  }
}

TEST(Validate, AcceptsTheLimitsThemselves) {
  // The limits themselves pass, as do an empty vector and a lone zero byte.
  EXPECT_TRUE(ValidateProject(Repeat("Block", 256, {{"name", "b"}})).Ok());
  EXPECT_TRUE(ValidateProject(Repeat("TargetDef", 256)).Ok());
  EXPECT_TRUE(ValidateProject(std::vector<uint8_t>{}).Ok());  // an empty resource is an empty project
  EXPECT_TRUE(ValidateProject(std::vector<uint8_t>{0}).Ok());
}

TEST(Validate, StreamMustEndInsideTheProjectBuffer) {
  // 2,500,000 ten-byte commands fill the buffer with no room for the end marker.
  std::vector<uint8_t> full = Repeat("MaterialUse", 2'500'000);
  // pop_back drops the builder's end byte, leaving 2,500,000 × 10 = 25,000,000 bytes that fill
  // kProjectBufferSize exactly.
  full.pop_back();
  ASSERT_EQ(static_cast<int64_t>(full.size()), kProjectBufferSize);
  Validation v = ValidateProject(full);
  ASSERT_EQ(v.problems.size(), 1u);
  EXPECT_NE(v.problems[0].message.find("no end marker"), std::string::npos);
  // One command less leaves the zero fill as its end marker.
  full.resize(full.size() - 10);
  EXPECT_TRUE(ValidateProject(full).Ok());
}

TEST(Validate, ReportsEveryBadReferenceAndSummarisesTheRest) {
  StreamBuilder b;
  // The Call of block 7 is an error at 58, ProjectStart's 40 bytes plus the first 18-byte Call.
  // The TargetSelect of target 2, with no TargetDef in the stream, is the second problem.
  b.Add("ProjectStart").Add("Call", {{"block", 0}}).Add("Call", {{"block", 7}}).Add("FrameEnd");
  b.Add("Block", {{"name", "MAIN"}}).Add("TargetSelect", {{"target", 2}}).Add("Return");  // a warning
  b.Add("Track", {{"name", "kick"}});
  const Validation v = ValidateProject(b.Bytes());
  ASSERT_EQ(v.problems.size(), 2u);
  EXPECT_EQ(v.problems[0].offset, 58);
  // The summary still lists block MAIN, track kick and both Calls despite the problems.
  EXPECT_EQ(v.summary.blocks.size(), 1u);
  EXPECT_EQ(v.summary.blocks[0].name, "MAIN");
  EXPECT_EQ(v.summary.tracks[0].name, "kick");
  EXPECT_EQ(v.summary.opcodeCounts[kCall], 2);
}

}  // namespace
}  // namespace fx
