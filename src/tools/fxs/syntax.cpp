/*
 * Reads and writes the token forms of .fxs text: tracker note names, $hex byte strings, bare or
 * quoted text, and signed decimal or 0x integers. Each writer produces text that its reader turns
 * back into the same value. LexLine walks one line from left to right: it measures the
 * indentation, then takes quoted strings, the release note ===, key=value pairs and plain words,
 * and stops at a # or ; that begins a token. Every LexError carries a 1-based column pointing at
 * the character at fault.
 */
#include "tools/fxs/syntax.h"

#include <charconv>

namespace fx::fxs {
namespace {

// Indexed by semitone. The '-' pads natural notes to two characters, so a note with a one-digit
// octave is three characters wide, like "---" and "===".
constexpr std::string_view kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                              "F#", "G-", "G#", "A-", "A#", "B-"};
constexpr uint8_t kEmptyNote = 0;
constexpr uint8_t kReleaseNote = 255;
constexpr char kHexDigits[] = "0123456789abcdef";

// Returns -1 for a non-hex character, so a caller can check both digits of a pair with one test.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(std::string_view text, size_t& pos, std::string& out, LexError& error) {
  // open keeps the index of the opening quote for the unterminated-string error.
  const size_t open = pos++;
  out.clear();
  while (pos < text.size() && text[pos] != '"') {
    char c = text[pos];
    if (c != '\\') {
      out.push_back(c);
      ++pos;
      continue;
    }
    if (pos + 1 >= text.size()) break;
    const char e = text[pos + 1];
    pos += 2;
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'x': {
        // \x41 gives 4*16+1 = 65. A digit missing at the end of the line counts as invalid.
        const int hi = pos < text.size() ? HexValue(text[pos]) : -1;
        const int lo = pos + 1 < text.size() ? HexValue(text[pos + 1]) : -1;
        if (hi < 0 || lo < 0) {
          // pos now points past the 'x', so pos - 1 is the 1-based column of the backslash.
          error = {static_cast<int>(pos - 1), "expected two hex digits after \\x"};
          return false;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
        pos += 2;
        break;
      }
      default:
        error = {static_cast<int>(pos - 1), std::string("unknown escape \\") + e +
                                                " (expected \\\" \\\\ \\n \\r \\t or \\xHH)"};
        return false;
    }
  }
  if (pos >= text.size()) {
    error = {static_cast<int>(open + 1), "expected a closing quote for this string"};
    return false;
  }
  ++pos;
  // A closing quote must be followed by a space, a tab or the end of the line. pos + 1 is the
  // 1-based column of the character that follows it instead.
  if (pos < text.size() && !IsSpace(text[pos])) {
    error = {static_cast<int>(pos + 1), "expected a space after the closing quote"};
    return false;
  }
  return true;
}

}  // namespace

std::string NoteText(uint8_t noteByte) {
  if (noteByte == kEmptyNote) return "---";
  if (noteByte == kReleaseNote) return "===";
  // Byte 1 is C-0. Byte 254 is value 253, which is 253%12 = 1 ("C#") and 253/12 = 21, so "C#21".
  const int value = noteByte - 1;
  return std::string(kNoteNames[value % 12]) + std::to_string(value / 12);
}

std::optional<uint8_t> ParseNote(std::string_view text) {
  if (text == "---") return kEmptyNote;
  if (text == "===") return kReleaseNote;
  // Needs two note letters and at least one octave digit.
  if (text.size() < 3) return std::nullopt;
  int semitone = -1;
  for (int i = 0; i < 12; ++i)
    if (text.substr(0, 2) == kNoteNames[i]) semitone = i;
  if (semitone < 0) return std::nullopt;
  int octave = 0;
  const std::string_view digits = text.substr(2);
  if (digits.size() > 2) return std::nullopt;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), octave);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  const int value = octave * 12 + semitone;
  // Rejects any note that would encode as 255, the release byte: "C#21" gives 254 and is accepted,
  // while "D-21" gives 255 and is rejected.
  if (value + 1 >= kReleaseNote) return std::nullopt;
  return static_cast<uint8_t>(value + 1);
}

std::string HexBytes(std::span<const uint8_t> bytes) {
  std::string out = "$";
  out.reserve(1 + bytes.size() * 2);
  for (uint8_t b : bytes) {
    // The high nibble comes first, so 0xA5 becomes "a5".
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 15]);
  }
  return out;
}

std::string HexBytesTrimmed(std::span<const uint8_t> bytes) {
  size_t n = bytes.size();
  while (n > 0 && bytes[n - 1] == 0) --n;
  return HexBytes(bytes.first(n));
}

std::optional<std::vector<uint8_t>> ParseHex(std::string_view digits) {
  // Rejects an empty string or an odd number of digits, since each byte needs a pair.
  if (digits.empty() || digits.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out(digits.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = HexValue(digits[2 * i]), lo = HexValue(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

bool IsBare(std::string_view text) {
  if (text.empty()) return false;
  const char first = text[0];
  // These starts mean something else: numbers, raw bytes, files, comments.
  if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.' || first == '$' ||
      first == '@' || first == '#' || first == ';')
    return false;
  // Bare text cannot contain spaces, control or non-ASCII bytes, or the characters the lexer
  // treats specially: quote, '=' and backslash.
  for (char c : text)
    if (c <= ' ' || c > '~' || c == '"' || c == '=' || c == '\\') return false;
  return true;
}

std::string Excerpt(std::string_view text) {
  constexpr size_t kShown = 60;
  // Control bytes as \xNN: a NUL would end the message where it is printed.
  std::string shown;
  for (char ch : text.substr(0, kShown)) {
    const auto c = static_cast<unsigned char>(ch);
    // Only bytes below 0x20 and DEL are escaped. Bytes 0x80 and above pass through unchanged.
    if (c >= 0x20 && c != 0x7f) {
      shown.push_back(ch);
      continue;
    }
    constexpr char kHex[] = "0123456789abcdef";
    shown += "\\x";
    shown.push_back(kHex[c >> 4]);
    shown.push_back(kHex[c & 15]);
  }
  // A 100-character text shows its first 60 characters, then "... (100 characters)".
  if (text.size() <= kShown) return shown;
  return shown + "... (" + std::to_string(text.size()) + " characters)";
}

std::string TextToken(std::string_view text, bool alwaysQuoted) {
  if (!alwaysQuoted && IsBare(text)) return std::string(text);
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Printable ASCII is copied as it is. Every other byte becomes \xHH, so the token reads
        // back byte for byte.
        if (c >= ' ' && c <= '~') {
          out.push_back(ch);
        } else {
          out += "\\x";
          out.push_back(kHexDigits[c >> 4]);
          out.push_back(kHexDigits[c & 15]);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The size check means a bare "0x" stays in base 10 and then fails at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t magnitude = 0;
  if (text.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Capping the magnitude at 2^62 keeps the negation below within int64_t.
  if (magnitude > (uint64_t{1} << 62)) return std::nullopt;  // far beyond any field
  return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

bool LexLine(std::string_view text, Line& line, LexError& error) {
  // Reset first, so the line holds only this text's tokens whatever happens.
  line = Line{};
  size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  // Counts characters, so a tab counts as one column, the same as a space.
  line.indent = static_cast<int>(pos);
  while (true) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    // A comment starts only at the beginning of a token, so in "a#b" the '#' stays part of the
    // word.
    if (pos >= text.size() || text[pos] == '#' || text[pos] == ';') return true;
    Token token;
    token.column = static_cast<int>(pos + 1);
    if (text[pos] == '"') {
      token.valueColumn = token.column;
      token.quoted = true;
      if (!ReadQuoted(text, pos, token.value, error)) return false;
      line.tokens.push_back(std::move(token));
      continue;
    }
    size_t end = pos;
    // The release note "===" is the one value that starts with '='.
    if (text.substr(pos, 3) == "===" && (pos + 3 == text.size() || IsSpace(text[pos + 3]))) {
      token.valueColumn = token.column;
      token.value = "===";
      pos += 3;
      line.tokens.push_back(std::move(token));
      continue;
    }
    while (end < text.size() && !IsSpace(text[end]) && text[end] != '=' && text[end] != '"') ++end;
    // Catches a quote glued to a word, as in abc"d".
    if (end < text.size() && text[end] == '"') {
      error = {static_cast<int>(end + 1), "expected a space or '=' before a quote"};
      return false;
    }
    if (end < text.size() && text[end] == '=') {
      if (end == pos) {
        error = {token.column, "expected a field name before '='"};
        return false;
      }
      token.key = std::string(text.substr(pos, end - pos));
      pos = end + 1;
      // Points at the 1-based column just after the '='.
      token.valueColumn = static_cast<int>(pos + 1);
      if (pos < text.size() && text[pos] == '"') {
        token.quoted = true;
        if (!ReadQuoted(text, pos, token.value, error)) return false;
        line.tokens.push_back(std::move(token));
        continue;
      }
      end = pos;
      while (end < text.size() && !IsSpace(text[end])) ++end;
      if (end == pos) {
        error = {token.valueColumn, "expected a value after '='"};
        return false;
      }
    } else {
      token.valueColumn = token.column;
    }
    token.value = std::string(text.substr(pos, end - pos));
    // A quote later in an unquoted value, as in key=ab"c, cannot be read, so it is an error.
    if (token.value.find('"') != std::string::npos) {
      error = {token.valueColumn, "expected a quote only at the start of a value"};
      return false;
    }
    pos = end;
    line.tokens.push_back(std::move(token));
  }
}

// Returns the first opcode whose schema row declares the referenced kind. It returns kEnd for
// FieldRef::None or when no row matches.
uint8_t DeclaringOpcode(FieldRef ref) {
  Declares declares = Declares::Nothing;
  switch (ref) {
    case FieldRef::Block: declares = Declares::Block; break;
    case FieldRef::Shader: declares = Declares::Shader; break;
    case FieldRef::Target: declares = Declares::Target; break;
    case FieldRef::Material: declares = Declares::Material; break;
    case FieldRef::None: return kEnd;
  }
  // The command whose schema row says it declares what the field names.
  for (int opcode = 1; opcode < kOpcodeCount; ++opcode)
    if (Describe(static_cast<uint8_t>(opcode)).declares == declares) return static_cast<uint8_t>(opcode);
  return kEnd;
}

}  // namespace fx::fxs
