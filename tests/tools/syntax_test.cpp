/*
 * Covers the text forms used by the fxs syntax: tracker notes for note bytes, quoted tokens for
 * arbitrary byte strings, the lexer's split of a line into indent, key=value tokens and comments,
 * the column and message it reports on bad input, and hex and integer parsing. Where a pair of
 * functions converts both ways, the tests check both directions and the round trip.
 */
#include <gtest/gtest.h>

#include "tools/fxs/syntax.h"

namespace fx::fxs {
namespace {

// Byte 34 is value 33, which is octave 2 (33/12) and semitone 9 (A), giving "A-2". Byte 121 is
// value 120, octave 10, so the octave takes two digits: "C-10".
TEST(Notes, TrackerNotationCoversEveryNoteByte) {
  struct Case {
    uint8_t noteByte;
    const char* text;
  };
  // Byte = note value + 1; value 0 is C-0 (16.35 Hz), value 33 is A-2 (110 Hz).
  const Case cases[] = {{0, "---"}, {255, "==="}, {1, "C-0"},    {2, "C#0"},   {13, "C-1"},
                        {34, "A-2"}, {49, "C-4"},  {81, "G#6"},  {120, "B-9"}, {121, "C-10"}, {254, "C#21"}};
  for (const Case& c : cases) {
    EXPECT_EQ(NoteText(c.noteByte), c.text);
    EXPECT_EQ(ParseNote(c.text), c.noteByte) << c.text;
  }
  // All 256 bytes must survive text and back, including 0 and 255.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(ParseNote(NoteText(static_cast<uint8_t>(b))), b);
  // "D#21" would be value 255, byte 256, past the byte range.
  for (const char* bad : {"C4", "H-4", "c-4", "Db4", "C-", "C-x", "D#21", "C-100", "--", "==", "-C4"})
    EXPECT_FALSE(ParseNote(bad).has_value()) << bad;
}

// Every nonzero byte is included, so quoting must carry spaces, quotes, backslashes, '=', '#', ';'
// and high bytes through the lexer unchanged.
TEST(Text, EveryByteStringReadsBackThroughTheLexer) {
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  for (const std::string& text : std::vector<std::string>{"MAIN", "a b", "x=y", "1", "", "#c", ";c", "$ff", "@f", "q\"q", "back\\slash",
                                 "tab\there", all}) {
    Line line;
    LexError error;
    const std::string source = "Block " + TextToken(text) + " name.stale=$01";
    ASSERT_TRUE(LexLine(source, line, error)) << source << ": " << error.message;
    // Exactly three tokens shows the quoted text stayed one token.
    ASSERT_EQ(line.tokens.size(), 3u) << source;
    EXPECT_EQ(line.tokens[1].value, text) << source;
    // An empty key shows that "x=y" inside quotes was not split as key=value.
    EXPECT_TRUE(line.tokens[1].key.empty());
  }
}

TEST(Lexer, SplitsIndentKeysValuesAndComments) {
  Line line;
  LexError error;
  // The '#' in "C#4" and the one inside quotes do not start a comment; only the one after the
  // spaces does.
  ASSERT_TRUE(LexLine("    C#4 gap=10 params=1,2 name=\"a # b\"  # a comment", line, error));
  EXPECT_EQ(line.indent, 4);
  ASSERT_EQ(line.tokens.size(), 4u);
  EXPECT_EQ(line.tokens[0].value, "C#4");
  EXPECT_EQ(line.tokens[1].key, "gap");
  EXPECT_EQ(line.tokens[1].value, "10");
  // Columns are one-based: "10" begins at index 12 of the line, column 13.
  EXPECT_EQ(line.tokens[1].valueColumn, 13);
  EXPECT_EQ(line.tokens[2].value, "1,2");
  EXPECT_EQ(line.tokens[3].value, "a # b");
  EXPECT_TRUE(line.tokens[3].quoted);

  // ';' also starts a comment.
  ASSERT_TRUE(LexLine("  === ; release", line, error));
  ASSERT_EQ(line.tokens.size(), 1u);
  EXPECT_EQ(line.tokens[0].value, "===");
}

TEST(Lexer, ReportsWhereALineCannotBeRead) {
  struct Case {
    const char* line;
    int column;
    const char* message;
  };
  // Columns point at the fault: the opening quote (index 6, column 7), the character after the
  // closing quote, the backslash, the '=', or one past the end of "Track volume=" (column 14).
  const Case cases[] = {
      {"Block \"open", 7, "closing quote"},
      {"Block \"a\"b", 10, "space after the closing quote"},
      {"Block \"\\q\"", 8, "unknown escape"},
      {"Block \"\\x4\"", 8, "two hex digits"},
      {"Track =5", 7, "field name before '='"},
      {"Track volume=", 14, "value after '='"},
      {"Track ab\"c\"", 9, "before a quote"},
  };
  for (const Case& c : cases) {
    Line line;
    LexError error;
    ASSERT_FALSE(LexLine(c.line, line, error)) << c.line;
    EXPECT_EQ(error.column, c.column) << c.line;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << c.line << ": " << error.message;
  }
}

TEST(Hex, BytesAndIntegers) {
  // HexBytesTrimmed drops trailing zero bytes but keeps leading ones: {00,01,00,00} becomes
  // "$0001".
  EXPECT_EQ(HexBytes(std::vector<uint8_t>{0x00, 0xab, 0x10}), "$00ab10");
  EXPECT_EQ(HexBytesTrimmed(std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00}), "$0001");
  EXPECT_EQ(ParseHex("00aB10"), (std::vector<uint8_t>{0x00, 0xab, 0x10}));
  // An odd number of hex digits is rejected.
  EXPECT_FALSE(ParseHex("abc").has_value());
  EXPECT_FALSE(ParseHex("zz").has_value());
  EXPECT_EQ(ParseInteger("-32768"), -32768);
  EXPECT_EQ(ParseInteger("+7"), 7);
  // ParseInteger accepts a sign and a 0x prefix; trailing characters or a lone sign are rejected.
  EXPECT_EQ(ParseInteger("0x1F"), 31);
  EXPECT_FALSE(ParseInteger("12a").has_value());
  EXPECT_FALSE(ParseInteger("-").has_value());
}

}  // namespace
}  // namespace fx::fxs
