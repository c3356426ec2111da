/*
 * Builds the command reference from the schema tables. Small helpers turn one FieldDesc into type,
 * range, unit, slot and meaning strings. Two builders assemble these strings: CommandText gives
 * aligned plain text for one opcode, and CommandsMarkdown gives a page of tables over every
 * assigned opcode, grouped by subsystem. Because both builders use the same helpers, a field reads
 * alike in the terminal and in the docs.
 */
#include "tools/fxs/reference.h"

#include <algorithm>
#include <cmath>

#include "tools/fxs/fields.h"

namespace fx::fxs {
namespace {

// Whole scales print without a decimal point, so 2.0 gives "2". Other scales use std::to_string,
// which prints six decimals, so 0.5 gives "0.500000".
std::string ScaleText(float scale) {
  if (scale == std::floor(scale)) return std::to_string(static_cast<int64_t>(scale));
  return std::to_string(scale);
}

std::string_view SubsystemTitle(Subsystem s) {
  switch (s) {
    case Subsystem::Program: return "Program: structure, blocks and calls";
    case Subsystem::Music: return "Music: tempo, tracks, patterns, modulation and sound devices";
    case Subsystem::Pictures: return "Pictures: shaders, render targets, states and draw passes";
    case Subsystem::Scene: return "Scene: cameras, object transforms and materials";
  }
  return "";
}

std::string_view DeclaresText(Declares d) {
  switch (d) {
    case Declares::Block: return "a block (Call's index)";
    case Declares::Shader: return "a shader slot (DrawPass's shader)";
    case Declares::Target: return "a render target (the target fields' index)";
    case Declares::Material: return "a material record (MaterialUse's index)";
    case Declares::TargetList: return "a list of render targets";
    case Declares::Track: return "a mixer track (ModSource's track index)";
    case Declares::Nothing: return "";
  }
  return "";
}

// Joins each code as its value and name, with its meaning in parentheses when it has one. Code 2
// named x meaning y gives "2 x (y)" in plain text and "2 `x` (y)" in Markdown.
std::string CodesText(const FieldDesc& f, bool markdown) {
  std::string out;
  for (const CodeName& c : f.codes) {
    if (!out.empty()) out += ", ";
    out += std::to_string(c.value) + " " + (markdown ? "`" + std::string(c.name) + "`" : std::string(c.name));
    if (!c.meaning.empty()) out += " (" + std::string(c.meaning) + ")";
  }
  return out;
}

// Empty for a field no device reads through a slot, so its table cell stays blank.
std::string SlotText(const FieldDesc& f) {
  if (!f.Modulated()) return "";
  return "slot " + std::to_string(f.slot) + ", scale " + ScaleText(f.scale);
}

// A field with a nonzero samplesPerUnit also takes musical time, so the bar:beat form is appended
// to its unit, after a semicolon when a unit is already named.
std::string UnitText(const FieldDesc& f) {
  std::string unit(f.unit);
  if (f.samplesPerUnit != 0) unit += unit.empty() ? "bar:beat[:row]" : "; or bar:beat[:row]";
  return unit;
}

// The meaning with what the reader also needs: who writes it, what it names.
std::string MeaningText(const FieldDesc& f) {
  std::string out(f.meaning);
  // State fields name the player as their writer; the parenthesized form is used when a meaning
  // comes before it.
  if (f.role == FieldRole::State) out += out.empty() ? "written by the player" : " (written by the player)";
  return out;
}

// Always leaves at least one space after the text, so a name wider than its column still stays
// apart from the next one. Pad("volume", 15) gives "volume" and nine spaces; a 20-character name
// comes back as 21 characters.
std::string Pad(std::string text, size_t width) {
  text.resize(std::max(text.size() + 1, width), ' ');
  return text;
}

// Escapes each '|' as "\|" so a range or meaning that holds one does not split the Markdown table
// row.
std::string Cell(std::string text) {
  std::string out;
  for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

}  // namespace

std::string FieldTypeText(const FieldDesc& f) {
  // Note and source-file forms name their own type, whatever their storage type.
  if (f.form == FieldForm::Note) return "note";
  if (f.form == FieldForm::SourceFile) return "hlsl";
  std::string type;
  switch (f.type) {
    case FieldType::U8: type = "u8"; break;
    case FieldType::S8: type = "s8"; break;
    case FieldType::U16: type = "u16"; break;
    case FieldType::S16: type = "s16"; break;
    case FieldType::U32: type = "u32"; break;
    case FieldType::S32: type = "s32"; break;
    case FieldType::F32: type = "f32"; break;
    case FieldType::F64: type = "f64"; break;
    // Text types return before the count suffix, since their count is a byte length rather than a
    // number of elements.
    case FieldType::Name: return "name";
    case FieldType::Text: return "text";
    case FieldType::Bytes: type = "bytes"; break;
  }
  // Arrays show their element count, as in "s16[15]"; a single value shows the bare type.
  if (f.count > 1) type += "[" + std::to_string(f.count) + "]";
  return type;
}

std::string FieldRangeText(const FieldDesc& f) {
  if (f.form == FieldForm::Note) return "C-0..B-9, ---, ===";
  // Reports count minus one as the length, so a 16-byte name field reads "up to 15 bytes".
  if (f.type == FieldType::Name || f.type == FieldType::Text) return "up to " + std::to_string(f.count - 1) + " bytes";
  if (f.type == FieldType::F32 || f.type == FieldType::F64) return "any";
  if (f.type == FieldType::Bytes) return std::to_string(f.count) + " bytes";
  IntRange r = RangeOf(f.type);
  // Clamped the same way WriteNumber clamps a non-lenient field, so the reference shows the values
  // it accepts.
  if (f.HasRange()) r = {std::max(r.lo, f.minValue), std::min(r.hi, f.maxValue)};
  std::string out = std::to_string(r.lo) + ".." + std::to_string(r.hi);
  // A field that refers to another command also takes that command's name in place of its index.
  if (f.ref != FieldRef::None) out += " or a " + std::string(RefNoun(f.ref)) + "'s name";
  if (f.form == FieldForm::SourceTarget) out += " or a target's name";
  return out;
}

std::string CommandText(const OpcodeDesc& op) {
  std::string out = std::string(op.name) + ": opcode " + std::to_string(op.opcode) + ", level " +
                    std::to_string(op.level) + ", " + std::to_string(op.size) + " bytes\n";
  out += "  " + std::string(op.purpose) + "\n";
  if (op.declares != Declares::Nothing) out += "  Declares " + std::string(DeclaresText(op.declares)) + ".\n";
  for (const FieldDesc& f : op.fields) {
    // Pads name, type and offset to 15, 10 and 8 columns so the ranges of one command line up.
    out += "  " + Pad(std::string(f.name), 15) + Pad(FieldTypeText(f), 10) + Pad("@" + std::to_string(f.offset), 8) +
           FieldRangeText(f);
    if (const std::string unit = UnitText(f); !unit.empty()) out += "  [" + unit + "]";
    if (f.Modulated()) out += "  " + SlotText(f);
    out += "\n";
    if (const std::string meaning = MeaningText(f); !meaning.empty()) out += "    " + meaning + "\n";
    if (!f.codes.empty()) out += "    codes: " + CodesText(f, false) + "\n";
  }
  // Extra slots are modulation inputs with no field in the record. They are listed after the
  // fields so their slot numbers are still documented.
  for (const CodeName& s : op.extraSlots)
    out += "  slot " + std::to_string(s.value) + " (" + std::string(s.name) + ", no field): " + std::string(s.meaning) + "\n";
  return out;
}

std::string CommandsMarkdown() {
  std::string out =
      "# Commands\n\n"
      "<!-- Generated from the command schema by `fxtool schema --markdown`; edit src/program/schema_rows.h "
      "and src/program/schema.h, not this file. -->\n\n"
      "Every command of a project, as `fxtool schema NAME` prints it. In the text form (`docs/fxs.md`) a "
      "command is its name followed by `field=value` pairs; children stand indented under their owner "
      "(the command of the lowest level before them). Level is the nesting level: a command owns the "
      "commands after it whose level is greater.\n\n"
      "How to read the tables:\n\n"
      "- **Range**: the values the field accepts. A field with codes also takes each code's name "
      "(`waveform=saw`, `response=lowpass`, `sizeCode=half`); the disassembler writes the names.\n"
      "- **Unit**: what one step of the value is worth. A field in samples, frames or 45-frame camera units also "
      "takes a musical time `bar:beat[:row]` (counted from 0:0, four beats to the bar, rows as the "
      "enclosing Pattern's speed, or four to the beat outside a pattern) at the tempo of the Tempo before it, "
      "rounded to the field's unit: at tempo 160 a beat is 16,537.5 samples or 22.5 frames.\n"
      "- **Slot, scale**: a sound device reads this field through modulation slot k: each sample it "
      "uses value / scale, or, when an `Envelope` or `ModSource` child wrote slot k in this block, that "
      "slot's value / scale combined with it by the child's `readOp` (`replace` uses the modulation alone, "
      "`add` adds it). Envelope and point values are therefore in the field's own unit. A child's slots "
      "reach only the device it belongs to: each device starts its block with no slot written, so an "
      "envelope on slot 0 of an `Oscillator` does not move slot 0 of the `DelayLine` after it.\n"
      "- Fields marked *written by the player* hold the device's running state; leave them 0.\n"
      "- Bytes no field covers are not read; the last 8 bytes of every command (the reserved tail) are "
      "zero.\n";
  // This fixed list of four subsystems sets the order of the page's sections, independent of
  // opcode numbers.
  for (Subsystem group : {Subsystem::Program, Subsystem::Music, Subsystem::Pictures, Subsystem::Scene}) {
    out += "\n## " + std::string(SubsystemTitle(group)) + "\n";
    // Starts at opcode 1 and drops each unassigned opcode; within a section, commands follow
    // opcode order.
    for (int opcode = 1; opcode < kOpcodeCount; ++opcode) {
      const OpcodeDesc& op = Describe(static_cast<uint8_t>(opcode));
      if (!op.Assigned() || op.subsystem != group) continue;
      out += "\n### " + std::string(op.name) + "\n\n" + std::string(op.purpose) + ".\n\n";
      out += "Opcode " + std::to_string(op.opcode) + ", level " + std::to_string(op.level) + ", " +
             std::to_string(op.size) + " bytes";
      if (op.declares != Declares::Nothing) out += "; declares " + std::string(DeclaresText(op.declares));
      out += ".\n";
      if (op.fields.empty()) {
        out += "\nNo fields.\n";
      } else {
        out += "\n| Field | Type | Offset | Range | Unit | Slot, scale | Meaning |\n|---|---|---|---|---|---|---|\n";
        for (const FieldDesc& f : op.fields) {
          std::string meaning = MeaningText(f);
          // The table has no column for codes, so they go into the Meaning cell, after a full stop
          // when a meaning comes before them.
          if (!f.codes.empty()) meaning += (meaning.empty() ? "" : ". ") + std::string("Codes: ") + CodesText(f, true);
          // SlotText is the one cell not passed through Cell: it is built only from numbers and
          // fixed words, so it holds no '|'.
          out += "| `" + std::string(f.name) + "` | " + FieldTypeText(f) + " | " + std::to_string(f.offset) + " | " +
                 Cell(FieldRangeText(f)) + " | " + Cell(UnitText(f)) + " | " + SlotText(f) + " | " + Cell(meaning) +
                 " |\n";
        }
      }
      for (const CodeName& s : op.extraSlots)
        out += "\nSlot " + std::to_string(s.value) + " (" + std::string(s.name) + ") has no field: " +
               std::string(s.meaning) + ".\n";
    }
  }
  return out;
}

}  // namespace fx::fxs
