/*
 * Turns a binary project stream back into .fxs text, one line per command, and lifts HLSL sources
 * out into files when a source folder is given. Frame first splits the stream into commands by
 * each opcode's fixed size. CollectNames then records the names declared for every referable kind.
 * Only after both does Run write each command through WriteCommand, WriteField and WriteUnread.
 * Name counts, the ShaderDef ordinal and the used file stems are shared across commands, so
 * commands are written in stream order.
 */
#include "tools/fxs/disassembler.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "program/schema.h"
#include "program/validate.h"
#include "tools/fxs/fields.h"
#include "tools/fxs/syntax.h"

namespace fx::fxs {
namespace {

// The kinds whose declarations CollectNames numbers, so that a stored index can be shown as a
// name.
constexpr FieldRef kRefKinds[] = {FieldRef::Block, FieldRef::Shader, FieldRef::Target, FieldRef::Material};

// An empty range counts as zero; zero bytes are the default, so callers use this to leave them
// out.
bool AllZero(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

struct Framing {
  std::vector<size_t> offsets;  // of every command before the end
  bool endMarker = false;
  size_t trailingFrom = 0;      // first byte after the end marker
};

// Commands carry no length, so each step advances by its opcode's fixed size. An unknown opcode,
// or a record running past the stream, stops framing with an error naming the offset.
bool Frame(std::span<const uint8_t> stream, Framing& framing, std::string& error) {
  size_t offset = 0;
  while (offset < stream.size() && stream[offset] != kEnd) {
    const OpcodeDesc& op = Describe(stream[offset]);
    if (!op.Assigned()) {
      error = "offset " + std::to_string(offset) + ": unassigned opcode " + std::to_string(stream[offset]);
      return false;
    }
    if (offset + op.size > stream.size()) {
      error = "offset " + std::to_string(offset) + ": " + std::string(op.name) + " cut short: needs " +
              std::to_string(op.size) + " bytes, " + std::to_string(stream.size() - offset) + " remain";
      return false;
    }
    framing.offsets.push_back(offset);
    offset += op.size;
  }
  // A stream with no kEnd gets trailingFrom equal to its size, so nothing counts as trailing.
  framing.endMarker = offset < stream.size();
  framing.trailingFrom = framing.endMarker ? offset + 1 : offset;
  return true;
}

class Disassembler {
 public:
  Disassembler(std::span<const uint8_t> stream, const DisassemblyOptions& options)
      : stream_(stream), options_(options) {}

  Disassembly Run() {
    Disassembly result;
    Framing framing;
    // On a framing error the result carries that error and an empty text.
    if (!Frame(stream_, framing, result.error)) return result;
    CollectNames(framing);
    out_ += "# fx project: " + std::to_string(framing.offsets.size()) + " commands\n";
    std::vector<int> open;  // levels of the commands whose children may follow
    for (size_t offset : framing.offsets) {
      const uint8_t* cmd = stream_.data() + offset;
      const OpcodeDesc& op = Describe(*cmd);
      while (!open.empty() && open.back() >= op.level) open.pop_back();
      out_.append(2 * open.size(), ' ');
      open.push_back(op.level);
      WriteCommand(cmd, op);
      out_ += line_;
      out_ += '\n';
      // Incremented only after the line is written, so while a ShaderDef is written shaderSlot_ is
      // its 0-based ordinal among ShaderDefs.
      if (*cmd == kShaderDef) ++shaderSlot_;
    }
    // These lines record a missing end marker and any bytes after it in the text.
    if (!framing.endMarker) out_ += ".noEnd\n";
    if (framing.trailingFrom < stream_.size())
      out_ += ".trailing " + HexBytes(stream_.subspan(framing.trailingFrom)) + "\n";
    result.text = std::move(out_);
    result.files = std::move(files_);
    return result;
  }

 private:
  // Runs over every command before any line is written, because RefText and SourcePath need the
  // counts for all declarations of a kind.
  void CollectNames(const Framing& framing) {
    for (size_t offset : framing.offsets) {
      const uint8_t* cmd = stream_.data() + offset;
      const FieldDesc* nameField = Describe(*cmd).Field("name");
      if (nameField == nullptr) continue;
      std::string name = ReadName(cmd + nameField->offset);
      if (*cmd == kShaderDef) shaderCounts_[name]++;
      for (FieldRef ref : kRefKinds)
        if (DeclaringOpcode(ref) == *cmd) {
          declared_[ref].push_back(name);
          nameCounts_[ref][name]++;
        }
    }
  }

  // A reference is written as its name when that name picks exactly this declaration.
  std::string RefText(FieldRef ref, uint8_t index) {
    const std::vector<std::string>& names = declared_[ref];
    // Falls back to the number when the index is past the declarations, the name is empty, or
    // another declaration of that kind shares the name.
    if (index < names.size() && !names[index].empty() && nameCounts_[ref][names[index]] == 1)
      return TextToken(names[index]);
    return std::to_string(index);
  }

  // Builds line_ as space-separated items; a positional item drops its key= prefix.
  void Item(const std::string& key, const std::string& value, bool positional) {
    if (!line_.empty()) line_ += ' ';
    if (!positional) {
      line_ += key;
      line_ += '=';
    }
    line_ += value;
  }

  // A note row is written as its note alone, followed by its other fields.
  void WriteCommand(const uint8_t* cmd, const OpcodeDesc& op) {
    line_.clear();
    if (op.opcode != kNoteRow) line_ = op.name;
    for (const FieldDesc& f : op.fields) {
      // Only a first field that is a name, a reference, a note or the only field goes without its key.
      const bool positional = &f == op.fields.data() && (f.form == FieldForm::Note || f.type == FieldType::Name ||
                                                         f.ref != FieldRef::None || op.fields.size() == 1);
      WriteField(cmd, op, f, positional);
    }
    WriteUnread(cmd, op);
    // The last kReservedTailBytes of each record belong to no field and are written as tail= only
    // when one of them is non-zero.
    const uint8_t* tail = cmd + op.size - kReservedTailBytes;
    if (op.size > kReservedTailBytes && !AllZero(tail, kReservedTailBytes))
      Item("tail", HexBytesTrimmed({tail, kReservedTailBytes}), false);
  }

  void WriteField(const uint8_t* cmd, const OpcodeDesc& op, const FieldDesc& f, bool positional) {
    const uint8_t* at = cmd + f.offset;
    const std::string key(f.name);
    if (f.form == FieldForm::Note) return Item(key, NoteText(*at), positional);
    // A reference is worth its name even at index 0.
    if (const FieldRef kind = RefIn(cmd, f); kind != FieldRef::None && f.count == 1 && f.type == FieldType::U8) {
      const std::string ref = RefText(kind, *at);
      if (ref != "0") Item(key, ref, positional);
      return;
    }
    // An all-zero field is the default and gets no item; a note, handled above, is written even
    // when zero.
    if (AllZero(at, f.Width())) return;
    if (IsText(f.type)) return WriteText(cmd, op, f, positional);
    // A code is written as its name where it has one.
    if (!f.codes.empty() && f.count == 1) {
      std::string number;
      if (FormatNumber(at, f.type, number))
        if (const std::optional<int64_t> value = ParseInteger(number))
          if (const std::string_view code = f.CodeOf(*value); !code.empty()) return Item(key, std::string(code), positional);
    }
    // Numbers; trailing zero elements are left out, since they are the default.
    const uint32_t step = ElementSize(f.type);
    uint32_t count = f.count;
    while (count > 1 && AllZero(at + (count - 1) * step, step)) --count;
    std::string list, element;
    for (uint32_t i = 0; i < count; ++i) {
      // If any element cannot be formatted as a number, the whole field is written as hex instead.
      if (!FormatNumber(at + i * step, f.type, element))
        return Item(key, HexBytesTrimmed({at, f.Width()}), positional);
      if (i > 0) list += ',';
      list += element;
    }
    Item(key, list, positional);
  }

  void WriteText(const uint8_t* cmd, const OpcodeDesc& op, const FieldDesc& f, bool positional) {
    const uint8_t* at = cmd + f.offset;
    // The text ends at the first NUL within the field, or fills the field when there is none.
    const auto* terminator = static_cast<const uint8_t*>(std::memchr(at, 0, f.count));
    const size_t length = terminator ? static_cast<size_t>(terminator - at) : f.count;
    const std::string_view text(reinterpret_cast<const char*>(at), length);
    const std::string key(f.name);
    if (length > 0) {
      if (f.form == FieldForm::SourceFile && !options_.sourceFolder.empty())
        Item(key, "@" + SourcePath(cmd), positional);
      else
        Item(key, TextToken(text, f.form == FieldForm::SourceFile), positional);
    }
    // Non-zero bytes after the terminator go into a separate key.stale item so the text still
    // holds them.
    if (length + 1 < f.count && !AllZero(at + length + 1, f.count - length - 1))
      Item(key + ".stale", HexBytesTrimmed({at + length + 1, f.count - length - 1}), false);
  }

  // sourceFolder/NAME.hlsl for a shader whose name is unique and plain, a
  // numbered file otherwise.
  std::string SourcePath(const uint8_t* cmd) {
    const std::string name = ReadName(cmd + Describe(kShaderDef).Field("name")->offset);
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    // A name with other characters, or one shared by another ShaderDef, gives shader plus the
    // ordinal, such as shader2 for the third.
    std::string stem = plain && shaderCounts_[name] == 1 ? name : "shader" + std::to_string(shaderSlot_);
    while (usedStems_.count(stem)) stem += "_" + std::to_string(shaderSlot_);
    usedStems_.insert(stem);
    const FieldDesc& source = *Describe(kShaderDef).Field("source");
    const uint8_t* at = cmd + source.offset;
    const auto* terminator = static_cast<const uint8_t*>(std::memchr(at, 0, source.count));
    const size_t length = terminator ? static_cast<size_t>(terminator - at) : source.count;
    std::string path = options_.sourceFolder + "/" + stem + ".hlsl";
    files_.push_back({path, std::string(reinterpret_cast<const char*>(at), length)});
    return path;
  }

  // Bytes no field covers, outside the tail: written as @OFFSET=$HEX where not zero.
  void WriteUnread(const uint8_t* cmd, const OpcodeDesc& op) {
    const uint32_t end = op.size > kReservedTailBytes ? op.size - kReservedTailBytes : 0;
    // The gaps between fields, found field by field rather than byte by byte:
    // a shader's or a delay line's record is tens of thousands of bytes.
    std::vector<std::pair<uint32_t, uint32_t>> fields;
    for (const FieldDesc& f : op.fields) fields.push_back({f.offset, f.offset + f.Width()});
    std::sort(fields.begin(), fields.end());
    // Starts at 1 because byte 0 is the opcode.
    uint32_t b = 1;
    size_t next = 0;
    while (b < end) {
      while (next < fields.size() && fields[next].second <= b) ++next;
      if (next < fields.size() && fields[next].first <= b) {
        b = fields[next].second;
        continue;
      }
      const uint32_t gapEnd = std::min(end, next < fields.size() ? fields[next].first : end);
      while (b < gapEnd && cmd[b] == 0) ++b;
      // A gap holding only zeros gives no item; the next pass jumps over the field that ends it.
      if (b == gapEnd) continue;
      uint32_t runEnd = b;
      while (runEnd < end && (next >= fields.size() || runEnd < fields[next].first)) ++runEnd;
      Item("@" + std::to_string(b), HexBytesTrimmed({cmd + b, runEnd - b}), false);
      b = runEnd;
    }
  }

  std::span<const uint8_t> stream_;
  // Held by reference, so the options must outlive the Disassembler, as they do inside
  // Disassemble.
  const DisassemblyOptions& options_;
  std::string out_;
  std::string line_;  // the command being written, after its indentation
  std::vector<SourceFile> files_;
  // For each reference kind, the declared names in declaration order, so a stored index selects an
  // entry directly.
  std::map<FieldRef, std::vector<std::string>> declared_;
  std::map<FieldRef, std::map<std::string, int>> nameCounts_;
  std::map<std::string, int> shaderCounts_;
  std::set<std::string> usedStems_;
  int shaderSlot_ = 0;  // ordinal of the ShaderDef being written
};

}  // namespace

// Each call builds a fresh Disassembler, so no state carries over from one stream to the next.
Disassembly Disassemble(std::span<const uint8_t> stream, const DisassemblyOptions& options) {
  return Disassembler(stream, options).Run();
}

}  // namespace fx::fxs
