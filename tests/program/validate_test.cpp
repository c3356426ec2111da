#include <gtest/gtest.h>

#include "program/engine.h"
#include "program/schema.h"
#include "program/stream_builder.h"
#include "program/validate.h"

namespace fx {
namespace {

struct Case {
  const char* what;
  std::vector<uint8_t> stream;
  int64_t offset;
  const char* message;
};

std::vector<uint8_t> Repeat(const char* command, int count, FieldList fields = {}) {
  StreamBuilder b;
  for (int i = 0; i < count; ++i) b.Add(command, fields);
  return b.Bytes();
}

TEST(Validate, RejectsMalformedStreamsWithOffsetOpcodeAndReason) {
  const int64_t blocks = 41 * 256, shaders = 64042 * 254, targets = 45 * 256;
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

TEST(Validate, AcceptsTheLimitsThemselves) {
  EXPECT_TRUE(ValidateProject(Repeat("Block", 256, {{"name", "b"}})).Ok());
  EXPECT_TRUE(ValidateProject(Repeat("TargetDef", 256)).Ok());
  EXPECT_TRUE(ValidateProject(std::vector<uint8_t>{}).Ok());  // an empty resource is an empty project
  EXPECT_TRUE(ValidateProject(std::vector<uint8_t>{0}).Ok());
}

TEST(Validate, StreamMustEndInsideTheProjectBuffer) {
  // 2,500,000 ten-byte commands fill the buffer with no room for the end marker.
  std::vector<uint8_t> full = Repeat("MaterialUse", 2'500'000);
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
  b.Add("ProjectStart").Add("Call", {{"block", 0}}).Add("Call", {{"block", 7}}).Add("FrameEnd");
  b.Add("Block", {{"name", "MAIN"}}).Add("TargetSelect", {{"target", 2}}).Add("Return");
  b.Add("Track", {{"name", "kick"}});
  const Validation v = ValidateProject(b.Bytes());
  ASSERT_EQ(v.problems.size(), 2u);
  EXPECT_EQ(v.problems[0].offset, 58);
  EXPECT_EQ(v.summary.blocks.size(), 1u);
  EXPECT_EQ(v.summary.blocks[0].name, "MAIN");
  EXPECT_EQ(v.summary.tracks[0].name, "kick");
  EXPECT_EQ(v.summary.opcodeCounts[kCall], 2);
}

}  // namespace
}  // namespace fx
