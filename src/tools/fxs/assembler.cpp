/*
 * Assembles .fxs text into a project stream one line at a time. Each line is lexed, and its head
 * is read as a directive, a row written as its note alone, or a named command. A zeroed record of
 * the opcode's size is then appended and filled from positional fields, named fields and raw-byte
 * patches. Names that refer to other commands are queued and resolved only after the whole text,
 * by declaration order, and named patterns are stored and copied when placed again. At the end the
 * end marker and trailing bytes are added, the stream is validated and checked for silent traps,
 * and errors and warnings are sorted by line and column. Tempo, pattern speed and the stack of
 * open commands carry from line to line, so lines must be fed in order.
 */
#include "tools/fxs/assembler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "app/engine.h"
#include "program/fields.h"
#include "program/schema.h"
#include "program/validate.h"
#include "tools/fxs/fields.h"
#include "tools/fxs/song.h"
#include "tools/fxs/suggest.h"
#include "tools/fxs/syntax.h"

namespace fx::fxs {
namespace {

// A command whose children may still follow.
struct OpenCommand {
  // The command's indentation. Siblings must match it, and children must stand deeper.
  int column = 0;
  int level = 0;
  int line = 0;
  std::string_view name;
};

// A field that names a block, shader, target or material, resolved once every
// declaration of the text is known.
struct PendingRef {
  size_t command = 0;  // offset of the command in the stream
  size_t at = 0;       // offset of the field in the stream
  // The field's descriptor from the schema. The kind of command it names is decided at resolution
  // from the command's final bytes, since other fields can change it.
  const FieldDesc* field = nullptr;
  std::string name;
  int line = 0, column = 0;
};

// Bytes set after the fields: stale text after a terminator, unread bytes, the tail.
struct Patch {
  const FieldDesc* staleOf = nullptr;  // set for FIELD.stale
  uint32_t offset = 0;                 // in the record, for @N and tail
  std::vector<uint8_t> bytes;
  // Where the patch's key stands, for its errors.
  int column = 0;
};

// Where each record starts in the stream and the line that produced it, in stream order. It maps
// offsets back to lines and is the list scanned for declarations.
struct Placed {
  size_t offset = 0;
  int line = 0;
};

// A token that is meant as a note: a letter, '-' or '#', and an octave.
bool LooksLikeNote(std::string_view text) {
  // Only chooses which error an unknown token gets. "H-4" and "c#12" look like notes, so they get
  // the note-range message instead of "unknown command".
  if (text.size() < 3 || text.size() > 4) return false;
  // OR-ing with 0x20 lowercases ASCII letters, so 'C' and 'c' are treated alike.
  const char letter = static_cast<char>(text[0] | 0x20);
  if (letter < 'a' || letter > 'z' || (text[1] != '-' && text[1] != '#')) return false;
  return std::all_of(text.begin() + 2, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string UnknownNote(std::string_view text) {
  return "unknown note '" + std::string(text) + "': notes are C-0 .. B-9, with - or #";
}

// The field's code names joined with ", ", for the list in an unknown-code error.
std::string CodeList(const FieldDesc& f) {
  std::string out;
  for (const CodeName& c : f.codes) out += (out.empty() ? "" : ", ") + std::string(c.name);
  return out;
}

// bar:beat or bar:beat:row, each a whole number from 0.
bool ParseMusicalTime(std::string_view text, int64_t parts[3], int& count) {
  // Takes two or three parts of 1 to 6 digits each; the digit limit keeps stoll in range. "4:2"
  // gives count 2 and "1:2:3" gives count 3. "4", "4:", "a:1" and "1:2:3:4" are refused.
  count = 0;
  size_t start = 0;
  while (count < 3) {
    size_t colon = text.find(':', start);
    const std::string_view part = text.substr(start, colon == std::string_view::npos ? text.npos : colon - start);
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        part.size() > 6)
      return false;
    parts[count++] = std::stoll(std::string(part));
    if (colon == std::string_view::npos) return count >= 2;
    start = colon + 1;
  }
  return false;
}

// Six significant digits, enough for a warning message.
std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string FieldList(const OpcodeDesc& op) {
  if (op.fields.empty()) return "it has none";
  std::string out = "fields:";
  for (const FieldDesc& f : op.fields) out += " " + std::string(f.name);
  return out;
}

class Assembler {
 public:
  explicit Assembler(const FileReader& readFile) : readFile_(readFile) {}

  // Feeds each line to AssembleLine, with '\r' stripped from CRLF endings, then finishes the
  // stream and sorts the diagnostics.
  Assembly Run(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark some editors write
    int lineNo = 0;
    size_t start = 0;
    // The <= also assembles a last line that has no newline. A text ending in '\n' passes one
    // further empty line.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      AssembleLine(++lineNo, line);
      start = end + 1;
      // No project this long can be played: stop at once rather than read on.
      if (out_.size() >= static_cast<size_t>(kProjectBufferSize)) {
        Error(lineNo, 1, "the commands so far take " + std::to_string(out_.size()) + " bytes: a project holds at most " +
                             std::to_string(kProjectBufferSize - 1) + " bytes of commands before its end marker");
        // The partial stream is dropped, and only the diagnostics are returned.
        return Assembly{{}, std::move(errors_), {}, std::move(warnings_)};
      }
    }
    // A pattern defined last has its rows end with the text, so it is stored before references are
    // resolved.
    FinishPatternDefinition();
    ResolveRefs();
    // Trailing bytes follow the end marker. A text that has both directives was already given an
    // error by Directive.
    if (!noEnd_) out_.push_back(kEnd);
    out_.insert(out_.end(), trailing_.begin(), trailing_.end());
    // Only a stream with no errors is validated, and only a valid one is searched for traps, so
    // their messages never repeat problems already reported.
    if (errors_.empty()) Validate(lineNo);
    if (errors_.empty()) WarnSilentTraps(lineNo);
    // The sort is stable, so diagnostics at the same line and column keep the order they were
    // raised.
    std::stable_sort(errors_.begin(), errors_.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    std::stable_sort(warnings_.begin(), warnings_.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return Assembly{std::move(out_), std::move(errors_), std::move(sources_), std::move(warnings_)};
  }

 private:
  void Error(int line, int column, std::string message) { errors_.push_back({line, column, std::move(message)}); }

  // Assembles one line into one record, or several for a placed pattern. Every problem becomes a
  // diagnostic and the line still adds its record, so later lines keep their offsets and their own
  // errors.
  void AssembleLine(int lineNo, std::string_view text) {
    Line line;
    LexError lexError;
    if (!LexLine(text, line, lexError)) return Error(lineNo, lexError.column, lexError.message);
    if (line.tokens.empty()) return;
    const Token& head = line.tokens[0];
    if (!head.key.empty() || head.quoted)
      return Error(lineNo, head.column, "expected a command name or a note");
    if (head.value[0] == '.') return Directive(lineNo, line);

    // The lines under a command that could not be read are not checked for
    // nesting: without its level, every one of them would be reported.
    if (unknownIndent_ >= 0 && line.indent <= unknownIndent_) unknownIndent_ = -1;
    size_t firstValue = 1;
    uint8_t opcode = kNoteRow;
    // A row written as its note alone: the note token is read as the row's first positional field.
    if (ParseNote(head.value)) {
      firstValue = 0;  // a row written as its note alone
    } else {
      const std::optional<uint8_t> named = OpcodeByName(head.value);
      if (!named) {
        unknownIndent_ = line.indent;
        if (LooksLikeNote(head.value)) return Error(lineNo, head.column, UnknownNote(Excerpt(head.value)));
        return Error(lineNo, head.column,
                     "unknown command '" + Excerpt(head.value) + "'" + DidYouMean(head.value, CommandNames()));
      }
      // The end marker is added by Run, so it cannot be written as a command.
      if (*named == kEnd)
        return Error(lineNo, head.column, "expected a command: the end marker follows the last command by itself");
      opcode = *named;
    }
    const OpcodeDesc& op = Describe(opcode);
    // The rows of a named pattern end at the first command that is not a row.
    if (opcode != kNoteRow) FinishPatternDefinition();
    // The rows of a placed pattern come from its definition, so a row indented under the placement
    // is an error. A row at the same or a lower indentation is accepted and clears this state.
    if (placedRowsLine_ > 0 && opcode == kNoteRow && line.indent > placedIndent_)
      return Error(lineNo, line.indent + 1, "expected no rows here: the pattern placed on line " +
                                                std::to_string(placedLine_) + " takes its rows from line " +
                                                std::to_string(placedRowsLine_));
    placedRowsLine_ = 0;
    if (unknownIndent_ < 0) CheckNesting(lineNo, line.indent, op);

    // The record and its placed_ entry are added before any field is read, even if the fields
    // later fail.
    const size_t base = out_.size();
    out_.resize(base + op.size, 0);
    out_[base] = opcode;
    placed_.push_back({base, lineNo});

    // Pattern NAME ...: the first names the pattern and its rows follow; each
    // later one places a copy of it, with the fields given here over its own.
    const NamedPattern* placed = nullptr;
    // The first time a name appears it starts a definition, whose rows are collected until the
    // next command that is not a row. Each later use copies only the stored Pattern record here;
    // the fields on this line then overwrite it, and the rows are appended afterwards.
    if (opcode == kPattern && line.tokens.size() > firstValue && IsPatternName(line.tokens[firstValue])) {
      const std::string& name = line.tokens[firstValue].value;
      ++firstValue;
      const auto known = patterns_.find(name);
      if (known == patterns_.end()) {
        defining_ = name;
        definingAt_ = base;
        definingLine_ = lineNo;
      } else {
        placed = &known->second;
        std::memcpy(out_.data() + base, placed->bytes.data(), op.size);
      }
    }

    // Marks fields already set, whether they were given by position or by name, to catch
    // duplicates.
    std::vector<bool> given(op.fields.size(), false);
    std::vector<Patch> patches;
    size_t positional = 0;
    bool sawNamed = false;
    for (size_t i = firstValue; i < line.tokens.size(); ++i) {
      const Token& t = line.tokens[i];
      size_t index = 0;
      if (t.key.empty()) {
        // Once any field=value appears, bare values are refused, since their position would be
        // unclear.
        if (sawNamed) {
          Error(lineNo, t.column, "expected field=value: values without a field name come first");
          continue;
        }
        if (positional >= op.fields.size()) {
          Error(lineNo, t.column, "expected at most " + std::to_string(op.fields.size()) + " values for " +
                                      std::string(op.name) + " (" + FieldList(op) + ")");
          continue;
        }
        index = positional++;
      } else {
        sawNamed = true;
        // Patches are collected and applied only after every field, so they override field values
        // and see the final text of any field they patch.
        if (IsPatchKey(t.key)) {
          Patch patch;
          if (ReadPatch(lineNo, op, t, patch)) patches.push_back(std::move(patch));
          continue;
        }
        const FieldDesc* f = op.Field(t.key);
        if (f == nullptr) {
          const std::string suggestion = DidYouMean(t.key, FieldNames(op));
          Error(lineNo, t.column, std::string(op.name) + " has no field '" + Excerpt(t.key) + "'" +
                                      (suggestion.empty() ? " (" + FieldList(op) + ")" : suggestion));
          continue;
        }
        // Field returns a pointer into op.fields, so the pointer difference is the field's index.
        index = static_cast<size_t>(f - op.fields.data());
      }
      if (given[index]) {
        Error(lineNo, t.column, "field " + std::string(op.fields[index].name) + " is given twice");
        continue;
      }
      given[index] = true;
      ApplyField(lineNo, base, op.fields[index], t);
    }
    uint8_t* record = out_.data() + base;
    // For FIELD.stale the start is just past the text's terminator. With a field at offset 4,
    // count 8 and text "ab", the terminator is at 6, the stale bytes start at 7 and there is room
    // for 4+8-7 = 5 of them.
    for (const Patch& p : patches) {
      uint32_t offset = p.offset;
      if (p.staleOf != nullptr) {
        const uint8_t* text = record + p.staleOf->offset;
        const void* terminator = std::memchr(text, 0, p.staleOf->count);
        if (terminator == nullptr) {
          Error(lineNo, p.column, "expected room after the text of " + std::string(p.staleOf->name) +
                                      ": it fills the field, so nothing is stale");
          continue;
        }
        offset = static_cast<uint32_t>(static_cast<const uint8_t*>(terminator) - record) + 1;
        const uint32_t room = p.staleOf->offset + p.staleOf->count - offset;
        if (p.bytes.size() > room) {
          Error(lineNo, p.column, "expected at most " + std::to_string(room) + " stale bytes after the text of " +
                                      std::string(p.staleOf->name));
          continue;
        }
      }
      std::memcpy(record + offset, p.bytes.data(), p.bytes.size());
    }
    // Called after the patches, so tempo and speed are read from the record's final bytes.
    Remember(lineNo, opcode, base);
    if (placed != nullptr) {
      // The rows, as the definition wrote them; their problems are told at this line.
      const size_t rowsAt = out_.size();
      // The stored rows follow the Pattern record, and each gets a placed_ entry at this line so
      // validation problems point at the placement. The loop steps through them by each opcode's
      // schema size.
      out_.insert(out_.end(), placed->bytes.begin() + op.size, placed->bytes.end());
      for (size_t at = rowsAt; at < out_.size(); at += Describe(out_[at]).size) placed_.push_back({at, lineNo});
      placedRowsLine_ = placed->line;
      placedLine_ = lineNo;
      placedIndent_ = line.indent;
    }
  }

  // A bare word that is not a number or a musical time: a pattern's name.
  static bool IsPatternName(const Token& t) {
    // The first character must be a letter or '_', so numbers and musical times such as "1:2" are
    // never taken as names.
    if (!t.key.empty() || t.quoted || t.value.empty()) return false;
    const char c = t.value[0];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
    return std::all_of(t.value.begin(), t.value.end(),
                       [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; });
  }

  // The named pattern being written, with its rows, is kept for placing.
  void FinishPatternDefinition() {
    // Stores everything from the Pattern record to the end of the stream, which is the record and
    // every row written after it.
    if (defining_.empty()) return;
    NamedPattern& p = patterns_[defining_];
    p.bytes.assign(out_.begin() + static_cast<std::ptrdiff_t>(definingAt_), out_.end());
    p.line = definingLine_;
    defining_.clear();
  }

  // What later lines need of this command: the tempo and the pattern speed
  // for musical times, and warnings about structure that means nothing.
  void Remember(int lineNo, uint8_t opcode, size_t base) {
    // Records tempo and speed for later musical times, then warns about envelopes and modulation
    // sources that nothing will use.
    const uint8_t* record = out_.data() + base;
    const OpcodeDesc& op = Describe(opcode);
    if (opcode == kTempo) tempo_ = Read(record, cmd::Tempo::tempo);
    if (opcode == kPattern) speed_ = Read(record, cmd::Pattern::speed);
    const uint8_t previous = previousOpcode_;
    previousOpcode_ = opcode;
    // Under an unknown command open_ is not updated, so the owner cannot be found.
    if (unknownIndent_ >= 0) return;  // the owner is not known
    // CheckNesting has just pushed this command, so the entry before it is its owner.
    const OpenCommand* owner = open_.size() >= 2 ? &open_[open_.size() - 2] : nullptr;
    // previousOpcode_ starts at kEnd, so an EnvelopePoint on the first command line is warned
    // about too.
    if (opcode == kEnvelopePoint && previous != kEnvelope && previous != kEnvelopePoint)
      Warning(lineNo, 1, "EnvelopePoint outside an Envelope: only points right after an Envelope belong to its curve");
    // Warns when the owning device reads the slot through no modulated field and no extra slot.
    // The message lists the slots the device does read.
    if (opcode == kEnvelope || opcode == kModSource) {
      const uint8_t slot = record[op.Field("slot")->offset];
      // Owner names are copied from schema entries, so looking them up by name finds their opcode
      // again.
      const OpcodeDesc* device = owner ? &Describe(*OpcodeByName(owner->name)) : nullptr;
      bool read = false;
      std::string reads;
      if (device != nullptr) {
        for (const FieldDesc& f : device->fields)
          if (f.Modulated()) {
            read = read || f.slot == slot;
            reads += (reads.empty() ? "" : ", ") + std::to_string(f.slot) + " " + std::string(f.name);
          }
        for (const CodeName& s : device->extraSlots) {
          read = read || s.value == slot;
          reads += (reads.empty() ? "" : ", ") + std::to_string(s.value) + " " + std::string(s.name);
        }
      }
      if (!read)
        Warning(lineNo, 1, std::string(op.name) + " on slot " + std::to_string(slot) + ", which " +
                               (device ? std::string(device->name) + " does not read" : "no device reads") +
                               (reads.empty() ? " (it reads no slot)" : " (it reads " + reads + ")"));
    }
  }

  void Warning(int line, int column, std::string message) {
    warnings_.push_back({line, column, std::move(message)});
  }

  // A musical time bar:beat[:row] in the field's unit at the last Tempo; true
  // when the text is one (whether or not it could be converted).
  bool MusicalTime(int lineNo, const Token& t, const FieldDesc& f, uint8_t* at) {
    // Converts bar:beat[:row] to beats as bar*4 + beat + row/rowsPerBeat, then to units as
    // beats*2646000/tempo/samplesPerUnit. "2:1" at tempo 120 is 9 beats, giving 9*2646000/120 =
    // 198450, which at samplesPerUnit 735 is exactly 270 units, so no frame is moved.
    int64_t parts[3] = {0, 0, 0};
    int count = 0;
    if (f.samplesPerUnit == 0 || t.quoted || !ParseMusicalTime(t.value, parts, count)) return false;
    // It still returns true, so a musical time without a tempo is not read again as a plain
    // number.
    if (tempo_ <= 0) {
      Error(lineNo, t.valueColumn, "a musical time needs a Tempo with a positive tempo before it");
      return true;
    }
    // Rows count by the last Pattern's speed only inside an open Pattern; otherwise there are 4
    // rows per beat.
    const int rowsPerBeat = InPattern() && speed_ > 0 ? speed_ : 4;
    const double beats = parts[0] * 4.0 + parts[1] + static_cast<double>(parts[2]) / rowsPerBeat;
    const double units = beats * 2646000.0 / tempo_ / f.samplesPerUnit;
    const double rounded = std::round(units);
    // Warns only when rounding moves the time by more than one frame of 735.
    const double movedFrames = std::fabs(rounded - units) * f.samplesPerUnit / 735.0;
    if (movedFrames > 1.0)
      Warning(lineNo, t.valueColumn, t.value + " at tempo " + std::to_string(tempo_) + " is " + Decimal(units) +
                                         " (unit: " + std::string(f.unit) + "), rounded to " +
                                         std::to_string(static_cast<int64_t>(rounded)) + ", which moves it by " +
                                         Decimal(movedFrames) + " frames" + InsteadOf(t.value, f, units));
    std::string expected;
    // The rounded value goes through WriteNumber as text, which checks it against the field's
    // range.
    if (!WriteNumber(at, f, std::to_string(static_cast<int64_t>(rounded)), expected))
      Error(lineNo, t.valueColumn, t.value + " is " + std::to_string(static_cast<int64_t>(rounded)) + " " +
                                       std::string(f.unit) + ", outside " + expected + " of " + std::string(f.name));
    return true;
  }

  // What to write when a unit cannot hold the time: for a Camera, the cut of a
  // Call window, which counts in frames.
  static std::string InsteadOf(const std::string& written, const FieldDesc& f, double units) {
    // Suggests a fix only for Camera time fields. For 2.4 units the choices are start=2 at frame
    // 90 and start=3 at frame 135, and the exact frame is llround(2.4*45) = 108.
    if (f.samplesPerUnit != kTimeCameraUnits) return "";
    const int64_t frame = static_cast<int64_t>(std::llround(units * 45.0));
    const int64_t below = static_cast<int64_t>(std::floor(units)), above = below + 1;
    return "; a Camera takes effect only at multiples of 45 frames (start=" + std::to_string(below) + " at frame " +
           std::to_string(below * 45) + ", start=" + std::to_string(above) + " at frame " + std::to_string(above * 45) +
           "): to change the camera at frame " + std::to_string(frame) + " exactly, write start=" +
           std::to_string(below) + " on a Camera in a block that a Call with windowOn=1 windowStart=" + written +
           " runs";
  }

  // True when any command on the nesting stack is a Pattern, not only the nearest owner.
  bool InPattern() const {
    for (const OpenCommand& c : open_)
      if (c.name == "Pattern") return true;
    return false;
  }

  // Called only with a non-empty key, so reading key[0] is in range.
  static bool IsPatchKey(const std::string& key) {
    return key == "tail" || key[0] == '@' || key.find('.') != std::string::npos;
  }

  // tail=$HEX (the reserved tail), @N=$HEX (bytes at offset N of the record),
  // FIELD.stale=$HEX (bytes after the terminator of a text field).
  bool ReadPatch(int lineNo, const OpcodeDesc& op, const Token& t, Patch& patch) {
    patch.column = t.column;
    uint32_t limit = 0;  // bytes available from the patch's start
    if (t.key == "tail") {
      // A record needs at least one byte before its reserved tail, because byte 0 is the opcode.
      if (op.size < kReservedTailBytes + 1) {
        Error(lineNo, t.column, std::string(op.name) + " has no reserved tail");
        return false;
      }
      patch.offset = op.size - kReservedTailBytes;
      limit = kReservedTailBytes;
    } else if (t.key[0] == '@') {
      const std::optional<int64_t> offset = ParseInteger(t.key.substr(1));
      // The offset must be at least 1, so byte 0, the opcode, can never be patched.
      if (!offset || *offset < 1 || *offset >= op.size) {
        Error(lineNo, t.column, "expected @OFFSET with an offset 1.." + std::to_string(op.size - 1) + " inside " +
                                    std::string(op.name));
        return false;
      }
      patch.offset = static_cast<uint32_t>(*offset);
      limit = op.size - patch.offset;
    } else {
      const size_t dot = t.key.find('.');
      const std::string fieldName = t.key.substr(0, dot);
      const FieldDesc* f = op.Field(fieldName);
      if (f == nullptr || !IsText(f->type) || t.key.substr(dot + 1) != "stale") {
        Error(lineNo, t.column, "expected a field, tail, @OFFSET or TEXTFIELD.stale, not '" + Excerpt(t.key) + "' (" +
                                    FieldList(op) + ")");
        return false;
      }
      patch.staleOf = f;
      limit = f->count;
    }
    std::optional<std::vector<uint8_t>> bytes;
    if (!t.quoted && t.value.size() > 1 && t.value[0] == '$') bytes = ParseHex(t.value.substr(1));
    if (!bytes) {
      Error(lineNo, t.valueColumn, "expected raw bytes: '$' and pairs of hex digits");
      return false;
    }
    if (bytes->size() > limit) {
      Error(lineNo, t.valueColumn, "expected at most " + std::to_string(limit) + " bytes for " + t.key);
      return false;
    }
    patch.bytes = std::move(*bytes);
    return true;
  }

  // The value is tried in this order: raw $HEX, a note, an HLSL source, text, a name that refers
  // to a command, a musical time, a code name, and finally a list of numbers.
  void ApplyField(int lineNo, size_t base, const FieldDesc& f, const Token& t) {
    uint8_t* at = out_.data() + base + f.offset;
    const std::string name(f.name);
    // $HEX writes raw bytes into any field, up to its full width. Fewer bytes leave the rest of
    // the field as it was.
    if (!t.quoted && t.value.size() > 1 && t.value[0] == '$') {
      const std::optional<std::vector<uint8_t>> bytes = ParseHex(t.value.substr(1));
      if (!bytes) return Error(lineNo, t.valueColumn, "expected raw bytes: '$' and pairs of hex digits");
      if (bytes->size() > f.Width())
        return Error(lineNo, t.valueColumn, "expected at most " + std::to_string(f.Width()) + " bytes for " + name);
      std::memcpy(at, bytes->data(), bytes->size());
      return;
    }
    if (f.form == FieldForm::Note) {
      const std::optional<uint8_t> note = t.quoted ? std::nullopt : ParseNote(t.value);
      if (!note && LooksLikeNote(t.value)) return Error(lineNo, t.valueColumn, UnknownNote(Excerpt(t.value)));
      if (!note)
        return Error(lineNo, t.valueColumn, "expected a note such as C-4 or C#4, --- (empty) or === (release), not '" +
                                                Excerpt(t.value) + "'");
      *at = *note;
      return;
    }
    if (f.form == FieldForm::SourceFile) {
      // Every source field is recorded, with an empty path when the value is quoted or does not
      // start with '@'.
      sources_.push_back({base, t.quoted || t.value[0] != '@' ? "" : t.value.substr(1), lineNo, t.valueColumn});
      if (t.quoted) return WriteText(lineNo, t.valueColumn, at, f, t.value);
      if (t.value[0] != '@')
        return Error(lineNo, t.valueColumn, "expected @PATH of an HLSL file or a quoted string for " + name);
      const std::string path = t.value.substr(1);
      std::string source, why;
      if (!readFile_(path, source, why))
        return Error(lineNo, t.valueColumn, "cannot read HLSL file '" + Excerpt(path) + "': " + why);
      return WriteText(lineNo, t.valueColumn, at, f, source);
    }
    if (IsText(f.type)) return WriteText(lineNo, t.valueColumn, at, f, t.value);
    // A reference field given a quoted or non-integer value is queued to be resolved by name. A
    // plain integer is written directly as the index.
    const bool mayName = f.ref != FieldRef::None || f.form == FieldForm::SourceTarget;
    if (mayName && (t.quoted || !ParseInteger(t.value))) {
      pending_.push_back({base, base + f.offset, &f, t.value, lineNo, t.valueColumn});
      return;
    }
    if (t.quoted) return Error(lineNo, t.valueColumn, "expected " + TypeRange(f) + " for " + name);
    if (MusicalTime(lineNo, t, f, at)) return;
    // A code's name, for a field that takes codes.
    if (!f.codes.empty() && f.count == 1 && !t.value.empty() && !ParseInteger(t.value)) {
      const CodeName* code = f.CodeNamed(t.value);
      if (code == nullptr) {
        std::vector<std::string_view> names;
        for (const CodeName& c : f.codes) names.push_back(c.name);
        const std::string suggestion = DidYouMean(t.value, names);
        return Error(lineNo, t.valueColumn, "unknown " + name + " '" + t.value + "'" +
                                                (suggestion.empty() ? " (" + name + ": " + CodeList(f) + ", or a number)"
                                                                    : suggestion));
      }
      std::string expected;
      if (!WriteNumber(at, f, std::to_string(code->value), expected))
        Error(lineNo, t.valueColumn, "expected " + expected + " for " + name);
      return;
    }
    // A list of numbers for array fields; elements left out stay zero.
    size_t start = 0;
    // Each comma-separated element goes to the next array slot, with its own column for errors.
    // Writing "1,2,3" to a field of count 2 stores 1 and 2, then reports the 3.
    for (uint32_t i = 0;; ++i) {
      size_t comma = t.value.find(',', start);
      if (comma == std::string::npos) comma = t.value.size();
      const std::string_view element = std::string_view(t.value).substr(start, comma - start);
      const int column = t.valueColumn + static_cast<int>(start);
      if (i >= f.count)
        return Error(lineNo, column, "expected at most " + std::to_string(f.count) + " values for " + name);
      std::string expected;
      if (!WriteNumber(at + i * ElementSize(f.type), f, element, expected)) {
        std::string which = name + (f.count > 1 ? "[" + std::to_string(i) + "]" : "");
        return Error(lineNo, column, "expected " + expected + " for " + which + ", not '" + Excerpt(element) + "'");
      }
      if (comma == t.value.size()) return;
      start = comma + 1;
    }
  }

  // Unlike a builder's text fields, the text may fill all count bytes, with no terminator. Bytes
  // past the text keep what the record held.
  void WriteText(int lineNo, int column, uint8_t* at, const FieldDesc& f, const std::string& text) {
    if (text.find('\0') != std::string::npos)
      return Error(lineNo, column, "expected text without zero bytes for " + std::string(f.name) +
                                       " (bytes after the terminator go in " + std::string(f.name) + ".stale)");
    // A text that fills the field leaves no terminator, which is why FIELD.stale then finds
    // nothing stale.
    if (text.size() > f.count)
      return Error(lineNo, column, "expected at most " + std::to_string(f.count) + " bytes of text for " +
                                       std::string(f.name) + ", got " + std::to_string(text.size()));
    std::memcpy(at, text.data(), text.size());
  }

  // The column of a command shows its owner: the nearest command before it of
  // a lower level. Children stand deeper than their owner; commands with the
  // same owner stand at the same column.
  void CheckNesting(int lineNo, int indent, const OpcodeDesc& op) {
    // Pops every open command at this level or deeper. The last one popped, the nearest to the
    // owner, is this command's sibling and fixes its column. For example, a second command at the
    // same level as the one before it must stand at that one's column.
    const OpenCommand* sibling = nullptr;
    OpenCommand popped;
    while (!open_.empty() && open_.back().level >= op.level) {
      popped = open_.back();
      sibling = &popped;
      open_.pop_back();
    }
    const OpenCommand* owner = open_.empty() ? nullptr : &open_.back();
    const std::string what = "level-" + std::to_string(op.level) + " " + std::string(op.name);
    if (sibling != nullptr && indent != sibling->column) {
      Error(lineNo, indent + 1,
            "expected indentation " + std::to_string(sibling->column) + " as " + std::string(sibling->name) +
                " on line " + std::to_string(sibling->line) +
                (owner ? ": both belong to " + std::string(owner->name) + " on line " + std::to_string(owner->line)
                       : ": neither belongs to a command before it"));
    } else if (sibling == nullptr && owner == nullptr && indent != 0) {
      Error(lineNo, indent + 1, "expected no indentation: no command before owns this " + what);
    } else if (sibling == nullptr && owner != nullptr && indent <= owner->column) {
      Error(lineNo, indent + 1, "expected indentation deeper than " + std::to_string(owner->column) + ": " +
                                    std::string(owner->name) + " on line " + std::to_string(owner->line) +
                                    " owns this " + what);
    }
    // The command is pushed even after an error, so the lines that follow are measured against it.
    open_.push_back({indent, op.level, lineNo, op.name});
  }

  // .noEnd: the stream has no end marker. .trailing $HEX: bytes after it.
  void Directive(int lineNo, const Line& line) {
    const Token& head = line.tokens[0];
    // .noEnd must stand alone, and .trailing takes exactly one bare $HEX token. Whichever of the
    // two comes second triggers the conflict error.
    if (head.value == ".noEnd" && line.tokens.size() == 1) {
      noEnd_ = true;
    } else if (head.value == ".trailing" && line.tokens.size() == 2 && line.tokens[1].key.empty() &&
               !line.tokens[1].quoted && line.tokens[1].value.size() > 1 && line.tokens[1].value[0] == '$' &&
               ParseHex(line.tokens[1].value.substr(1))) {
      trailing_ = *ParseHex(line.tokens[1].value.substr(1));
    } else {
      return Error(lineNo, head.column, "expected .noEnd or .trailing $HEX, not '" + Excerpt(head.value) + "'");
    }
    if (noEnd_ && !trailing_.empty())
      Error(lineNo, head.column, "expected .noEnd or .trailing: bytes can only trail an end marker");
  }

  // Numbers each declaration per declaring opcode in stream order, including those copied in by
  // placed patterns, then writes each queued name's ordinal.
  void ResolveRefs() {
    if (pending_.empty()) return;
    // Declarations by kind: name -> ordinals, and the line of each ordinal.
    std::map<uint8_t, std::map<std::string, std::vector<int>>> names;
    std::map<uint8_t, std::vector<int>> lines;
    for (const Placed& p : placed_) {
      const uint8_t opcode = out_[p.offset];
      const FieldDesc* nameField = Describe(opcode).Field("name");
      if (nameField == nullptr) continue;
      std::vector<int>& ordinals = lines[opcode];
      names[opcode][ReadName(out_.data() + p.offset + nameField->offset)].push_back(static_cast<int>(ordinals.size()));
      ordinals.push_back(p.line);
    }
    for (const PendingRef& r : pending_) {
      // The field's kind is read from the command's final bytes, so whether it names anything
      // depends on its other fields.
      const FieldRef ref = RefIn(out_.data() + r.command, *r.field);
      if (ref == FieldRef::None) {
        Error(r.line, r.column, "expected a number for " + std::string(r.field->name) +
                                    ": it names a target only with source 0 or 1");
        continue;
      }
      const uint8_t declaring = DeclaringOpcode(ref);
      const std::string noun(RefNoun(ref));
      const auto& byName = names[declaring];
      const auto found = byName.find(r.name);
      if (found == byName.end()) {
        std::string known;
        int shown = 0;
        // The map is ordered, so the hint shows up to 12 declared names in sorted order.
        for (const auto& [name, ordinals] : byName)
          if (shown++ < 12) known += (known.empty() ? "" : ", ") + Excerpt(TextToken(name));
        Error(r.line, r.column, "no " + noun + " named " + Excerpt(TextToken(r.name)) +
                                    (known.empty() ? " (the text declares none)" : " (" + noun + "s: " + known + ")"));
        continue;
      }
      const std::vector<int>& ordinals = found->second;
      // A name declared more than once is refused, citing the lines of the first two declarations.
      if (ordinals.size() > 1) {
        Error(r.line, r.column, std::to_string(ordinals.size()) + " " + noun + "s are named " + Excerpt(TextToken(r.name)) +
                                    " (lines " + std::to_string(lines[declaring][ordinals[0]]) + " and " +
                                    std::to_string(lines[declaring][ordinals[1]]) + "): give its index instead");
        continue;
      }
      std::string expected;
      // The ordinal can still exceed the field's width, for example a one-byte field and a 300th
      // declaration.
      if (!WriteNumber(out_.data() + r.at, *r.field, std::to_string(ordinals[0]), expected))
        Error(r.line, r.column, noun + " " + Excerpt(TextToken(r.name)) + " is number " + std::to_string(ordinals[0]) +
                                    ", beyond " + expected + " that " + std::string(r.field->name) + " holds");
    }
  }

  // Problems the player would reject the stream for, and what it plays but looks
  // like a mistake, at the line of their command.
  void Validate(int lastLine) {
    const Validation check = ValidateProject(out_);
    for (const Problem& p : check.problems) {
      // placed_ is in offset order, so the last record starting at or before the problem's offset
      // is the one that holds it. An offset past the last record, such as the end marker, maps to
      // the last record's line.
      auto after = std::upper_bound(placed_.begin(), placed_.end(), static_cast<size_t>(p.offset),
                                    [](size_t offset, const Placed& c) { return offset < c.offset; });
      const int line = after == placed_.begin() ? lastLine : std::prev(after)->line;
      const OpcodeDesc& op = Describe(p.opcode);
      // Opcodes the schema does not assign get no name prefix.
      std::string message = (op.Assigned() ? std::string(op.name) + ": " : "") + p.message;
      if (p.warning) Warning(line, 1, std::move(message));
      else Error(line, 1, std::move(message));
    }
  }

  // What loads but can only be silent or never run, at the line of its command.
  void WarnSilentTraps(int lastLine) {
    // Each finding is reported at the line of the record containing its offset.
    for (const Finding& f : FindSilentTraps(out_)) Warning(LineOf(f.offset, lastLine), 1, f.message);
  }

  int LineOf(size_t offset, int lastLine) const {
    auto after = std::upper_bound(placed_.begin(), placed_.end(), offset,
                                  [](size_t at, const Placed& c) { return at < c.offset; });
    return after == placed_.begin() ? lastLine : std::prev(after)->line;
  }

  const FileReader& readFile_;
  std::vector<uint8_t> out_;
  std::vector<Diagnostic> errors_;
  std::vector<Diagnostic> warnings_;
  int32_t tempo_ = 0;       // of the last Tempo
  int32_t speed_ = 0;       // rows per beat of the last Pattern
  // Starts as kEnd, so no EnvelopePoint counts as following an Envelope at the start.
  uint8_t previousOpcode_ = kEnd;
  std::vector<OpenCommand> open_;
  std::vector<PendingRef> pending_;
  std::vector<Placed> placed_;
  std::vector<SourceOrigin> sources_;
  bool noEnd_ = false;
  std::vector<uint8_t> trailing_;
  int unknownIndent_ = -1;  // indentation of the last unknown command while its lines follow
  struct NamedPattern {
    std::vector<uint8_t> bytes;  // the Pattern and its rows
    int line = 0;
  };
  // Named patterns by name. Only a name's first use defines it; every later use places a copy.
  std::map<std::string, NamedPattern> patterns_;
  std::string defining_;  // the named pattern whose rows are being written
  size_t definingAt_ = 0;
  int definingLine_ = 0;
  int placedRowsLine_ = 0, placedLine_ = 0, placedIndent_ = 0;  // the pattern placed last, while rows could follow
};

}  // namespace

// A new Assembler per call, since all of its state belongs to one text.
Assembly Assemble(std::string_view text, const FileReader& readFile) { return Assembler(readFile).Run(text); }

}  // namespace fx::fxs
