// The author's reference: docs/commands.md is what the schema gives today, and
// fxtool schema prints what an author needs of each field.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "program/schema.h"
#include "tools/fxs/reference.h"

namespace fx::fxs {
namespace {

// Reads docs/commands.md in binary mode so that the stored bytes, line endings included, are
// compared exactly with what CommandsMarkdown() builds; any difference fails with the command that
// regenerates the file instead of a diff.
TEST(Reference, TheGeneratedCommandsDocumentIsCurrent) {
  std::ifstream in(std::string(FX_SOURCE_DIR) + "/docs/commands.md", std::ios::binary);
  ASSERT_TRUE(in) << "docs/commands.md is missing";
  const std::string stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(stored == CommandsMarkdown())
      << "docs/commands.md is stale: run build/bin/fxtool schema --markdown > docs/commands.md";
}

TEST(Reference, EachCommandShowsUnitsCodesSlotsAndMeaning) {
  struct Case {
    const char* command;
    std::vector<std::string> lines;  // each must appear in the command's text
  };
  // Lines are matched as substrings, so the column spacing must equal what CommandText prints:
  // field name, type, byte offset after '@', range, unit in brackets, then the modulation slot and
  // scale, followed by the meaning and any codes.
  const Case cases[] = {
      {"Filter",
       {"frequency      s16       @2      -32768..32767  [Hz]  slot 1, scale 1", "centre or corner frequency",
        "codes: 0 lowpass (low-pass), 1 highpass", "dry            u8        @11     0..255  [1/255]  slot 7, scale 255",
        "inLeft1        f32       @24     any", "left input one sample back (written by the player)"}},
      {"Oscillator", {"codes: 0 sine", "3 saw", "vibratoRate    u8        @7      0..255  [1/16 Hz]  slot 6, scale 16",
                      "slot 7 (frequency, no field)"}},
      {"TargetDef", {"Declares a render target", "sizeCode       u8        @33     0..9", "8 half"}},
      {"Camera", {"start          s16       @1      -32768..32767  [45 frames; or bar:beat[:row]]"}},
      {"DrawPass", {"shader         u8        @1      0..255 or a shader's name", "params         s16[15]"}},
  };
  for (const Case& c : cases) {
    // Each command name is looked up, its descriptor rendered, and every expected line searched
    // for in the one rendered text.
    const std::string text = CommandText(Describe(*OpcodeByName(c.command)));
    for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << c.command << ": " << line << "\n" << text;
  }
}

// Each field that shapes a sound says which way it goes and what 0 does; the
// camera's fields say what they move.
TEST(Reference, ShapingAndCameraFieldsSayWhichWayTheyGo) {
  struct Case {
    const char* command;
    const char* field;
    const char* says;
  };
  // Each case pairs a field with a phrase that must occur somewhere inside its meaning string.
  const Case cases[] = {
      {"Oscillator", "volume", "0 silent"},
      {"Oscillator", "shape", "saw and square silent at 0, a sharper edge as it grows"},
      {"Oscillator", "offset", "0 half high, half low"},
      {"Oscillator", "colour", "0 none"},
      {"Saturator", "drive", "0 leaves it"},
      {"Saturator", "exponent", "0 straight"},
      {"Saturator", "level", "0 silent"},
      {"Saturator", "mix", "0 the sine curve alone"},
      {"Shaper", "gain", "0 leaves it"},
      {"Shaper", "level", "0 silent"},
      {"Camera", "rotX", "turns the world"},
      {"Camera", "posX", "to the right on the screen"},
      {"Camera", "posZ", "on top of a fixed 1 unit"},
  };
  for (const Case& c : cases) {
    const FieldDesc* f = Describe(*OpcodeByName(c.command)).Field(c.field);
    // The test stops on a missing field, because the next line dereferences f.
    ASSERT_NE(f, nullptr) << c.command << "." << c.field;
    EXPECT_NE(std::string(f->meaning).find(c.says), std::string::npos) << c.command << "." << c.field << ": " << f->meaning;
  }
}

TEST(Reference, EveryModulatedFieldHasAScaleAndEveryCommandAPurpose) {
  // Opcode 0 is never visited; slots below kOpcodeCount that no command takes are skipped.
  for (int opcode = 1; opcode < kOpcodeCount; ++opcode) {
    const OpcodeDesc& op = Describe(static_cast<uint8_t>(opcode));
    if (!op.Assigned()) continue;
    EXPECT_FALSE(op.purpose.empty()) << op.name;
    for (const FieldDesc& f : op.fields) {
      // A field fails only when both its meaning and its unit are empty; either one on its own is
      // enough.
      EXPECT_FALSE(f.meaning.empty() && f.unit.empty()) << op.name << "." << f.name << " says nothing to an author";
      if (f.Modulated()) {
        // Every modulated field needs a positive scale, as Filter's dry shows with scale 255.
        EXPECT_GT(f.scale, 0.0f) << op.name << "." << f.name;
      }
      // Code names are unique within a field and all lie in the field's range.
      for (size_t i = 0; i < f.codes.size(); ++i) {
        // CodeNamed returns the first code with a given name, so a repeated name gives back the
        // earlier entry's address and the pointer comparison fails.
        EXPECT_EQ(f.CodeNamed(f.codes[i].name), &f.codes[i]) << op.name << "." << f.name << " " << f.codes[i].name;
        if (f.HasRange()) {
          // Only the upper bound is checked here.
          EXPECT_LE(f.codes[i].value, f.maxValue) << op.name << "." << f.name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace fx::fxs
