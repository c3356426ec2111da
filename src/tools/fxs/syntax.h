// Lexical rules of .fxs, the text form of a project: notes in tracker
// notation, raw bytes in hex, text bare or quoted, and the split of one line
// into its indentation and tokens.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "program/schema.h"

namespace fx::fxs {

// Note bytes: 0 is an empty row ("---"), 255 a release ("==="), any other byte
// is note value + 1, value 0 being C-0 (16.35 Hz) and 12 values an octave:
// byte 34 is value 33, A-2, 110 Hz.
std::string NoteText(uint8_t noteByte);
std::optional<uint8_t> ParseNote(std::string_view text);

// "$" and two hex digits per byte.
std::string HexBytes(std::span<const uint8_t> bytes);
// The same with trailing zero bytes left out (they are the default).
std::string HexBytesTrimmed(std::span<const uint8_t> bytes);
// Parses the digits after "$"; nullopt when they are not pairs of hex digits.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view digits);

// Text as a token that reads back as the same bytes: bare when it can be, in
// double quotes with \" \\ \r \n \t \xHH escapes otherwise.
std::string TextToken(std::string_view text, bool alwaysQuoted = false);
bool IsBare(std::string_view text);
// Text quoted in a message: at most its first 60 characters, with the length of
// what was left out (a whole shader pasted in a value must not fill the screen).
std::string Excerpt(std::string_view text);

// Integers in decimal or 0x hex, with an optional sign.
std::optional<int64_t> ParseInteger(std::string_view text);

struct Token {
  int column = 0;       // 1-based column of the token
  std::string key;      // empty for a positional value
  int valueColumn = 0;  // 1-based column of the value
  std::string value;    // quoted values unescaped
  bool quoted = false;
};

struct Line {
  int indent = 0;  // leading spaces and tabs
  std::vector<Token> tokens;
};

struct LexError {
  int column = 0;
  std::string message;
};

// Splits one line (without its line feed); false with the error when the line
// cannot be read. Comments start with # or ; at the start of a token.
bool LexLine(std::string_view text, Line& line, LexError& error);

// What a reference names, and which command declares it (its ordinal among
// those commands is the index the field holds).
uint8_t DeclaringOpcode(FieldRef ref);

}  // namespace fx::fxs
