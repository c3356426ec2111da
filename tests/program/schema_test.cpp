/*
 * Checks that the opcode schema is self-consistent and that it drives the command table,
 * StreamBuilder and the validator. Field layouts must not overlap, and assigned opcodes must get
 * handlers with the schema's sizes and levels. A stream of every command must validate to its
 * expected length, and the builder and ReadName must keep to fixed field bounds.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/engine.h"
#include "program/command_table.h"
#include "program/schema.h"
#include "testing/stream_builder.h"
#include "program/validate.h"

namespace fx {
namespace {

TEST(Schema, FieldsOfEveryCommandAreDisjointAndUniquelyNamed) {
  for (int op = 0; op < kOpcodeCount; ++op) {
    const OpcodeDesc& d = Describe(op);
    // One flag per record byte: a field that marks a byte already marked overlaps an earlier
    // field.
    std::vector<bool> used(d.size, false);
    std::set<std::string_view> names;
    for (const FieldDesc& f : d.fields) {
      EXPECT_TRUE(names.insert(f.name).second) << d.name << "." << f.name;
      for (uint32_t b = f.offset; b < f.offset + f.Width(); ++b) {
        EXPECT_FALSE(used[b]) << d.name << "." << f.name << " overlaps at byte " << b;
        used[b] = true;
      }
    }
  }
}

TEST(Schema, CommandTableTakesLevelsAndSizesFromTheSchema) {
  CommandTable table;
  BuildCommandTable(table, HandlerFor);
  // These opcodes below kOpcodeCount, and every opcode from kOpcodeCount to 255, must have no
  // handler.
  const std::set<int> unassigned = {18, 22, 31, 35, 36, 44, 49, 52};
  for (int op = 0; op < 256; ++op) {
    const bool assigned = op < kOpcodeCount && !unassigned.count(op);
    EXPECT_EQ(table[op].handler != nullptr, assigned) << op;
    EXPECT_EQ(Describe(op).Assigned(), assigned) << op;
    if (assigned) {
      EXPECT_EQ(table[op].size, Describe(op).size);
      EXPECT_EQ(table[op].level, Describe(op).level);
    }
  }
  // Sizes and levels the stream format fixes for a few commands with large or odd records.
  EXPECT_EQ(table[kShaderDef].size, 64042);
  EXPECT_EQ(table[kDelayLine].size, 352835);
  EXPECT_EQ(table[kMultiTap].size, 2954);
  EXPECT_EQ(table[kEnvelopePoint].level, 5);
  EXPECT_EQ(table[kEnd].size, 0);
}

TEST(Schema, AStreamOfEveryCommandWalksExactlyOntoItsEndMarker) {
  StreamBuilder b;
  int64_t expected = 0;
  // Bytes() appends one end byte, so the stream is the sum of record sizes plus 1. The 45 in
  // commandCount are the commands this loop adds.
  for (int op = 1; op < kOpcodeCount; ++op) {
    if (!Describe(op).Assigned()) continue;
    b.Add(Describe(op).name);
    expected += Describe(op).size;
  }
  // Every field of every command takes a value through its name.
  b.Add("Filter", {{"frequency", -1532}, {"drive", -79}, {"inLeft3", 0.5}});
  b.Add("DrawPass", {{"params", {100, 0, 0, 0, 0, 0, 2, 0, 1, 45, 16, 100, 1, 9, 1}}});
  expected += Describe(kFilter).size + Describe(kDrawPass).size;
  const std::vector<uint8_t> bytes = b.Bytes();
  ASSERT_EQ(static_cast<int64_t>(bytes.size()), expected + 1);
  const Validation v = ValidateProject(bytes);
  ASSERT_TRUE(v.Ok()) << v.problems[0].ToString();
  EXPECT_EQ(v.summary.streamBytes, expected + 1);
  EXPECT_EQ(v.summary.commandCount, 45 + 2);
}

TEST(StreamBuilder, RejectsWhatDoesNotFit) {
  EXPECT_THROW(StreamBuilder().Add("Nonsense"), std::invalid_argument);
  EXPECT_THROW(StreamBuilder().Add("Call", {{"color", 1}}), std::invalid_argument);
  // 256 does not fit Call's block field, and 40000 is outside Camera's start field.
  EXPECT_THROW(StreamBuilder().Add("Call", {{"block", 256}}), std::invalid_argument);
  EXPECT_THROW(StreamBuilder().Add("Camera", {{"start", 40000}}), std::invalid_argument);
  // A 32-character name is refused while 31 fits, yet ReadName below still reads all 32 bytes when
  // no zero ends the field.
  EXPECT_THROW(StreamBuilder().Add("Block", {{"name", std::string(32, 'x')}}), std::invalid_argument);
  EXPECT_NO_THROW(StreamBuilder().Add("Block", {{"name", std::string(31, 'x')}}));
}

TEST(ReadName, StopsAtTheTerminatorAndIgnoresStaleBytes) {
  // The zero after "sGeo" ends the name, and the xyz left behind it is never read.
  uint8_t field[32] = {'s', 'G', 'e', 'o', 0, 'x', 'y', 'z'};
  EXPECT_EQ(ReadName(field), "sGeo");
  uint8_t full[32];
  std::fill(std::begin(full), std::end(full), 'a');
  EXPECT_EQ(ReadName(full).size(), 32u);  // never reads past the field
}

}  // namespace
}  // namespace fx
