/*
 * Checks that the fxs assembler turns text into the same bytes StreamBuilder produces, including
 * raw-byte overrides. It also checks that errors and warnings point at the right line and column
 * with readable messages. Other cases check that code names and named patterns survive a trip
 * through the disassembler and back, and that bar:beat times convert at the active tempo. Every
 * included file is served from the in-memory kFiles map by the reader callback given to Assemble.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "testing/stream_builder.h"
#include "program/schema.h"
#include "tools/fxs/assembler.h"
#include "tools/fxs/disassembler.h"

namespace fx::fxs {
namespace {

// The one includable file ends in \r\n, so a comparison shows whether its bytes are kept verbatim.
const std::map<std::string, std::string> kFiles = {{"shaders/lib.hlsl", "float4 lib;\r\n"}};

// An unknown path fails with "no such file". The assembler wraps that text into its own error
// message, as one error case below expects.
Assembly AssembleText(const std::string& text) {
  return Assemble(text, [](const std::string& path, std::string& bytes, std::string& error) {
    const auto found = kFiles.find(path);
    if (found == kFiles.end()) {
      error = "no such file";
      return false;
    }
    bytes = found->second;
    return true;
  });
}

TEST(Assembler, TextGivesTheSameBytesAsTheStreamBuilder) {
  // The text starts with a UTF-8 byte-order mark that must be skipped. It also covers # and ;
  // comments, a Call naming a block declared later, note rows (C-4, --- and ===), raw tail and
  // @OFFSET bytes, a quoted name with a space, and stale bytes after a name.
  const Assembly a = AssembleText("\xEF\xBB\xBF" R"(# a comment line, after a byte-order mark
ProjectStart tail=$0000000001
  Call SCENE depthCamera=1     ; a name that the stream declares further down
FrameStart
  Tempo 160
    Track kick volume=200 pan=-35
      Pattern rows=3 speed=4 @9=$ff
        C-4 gap=10
        ---
        NoteRow note==== tag=1 params=1,2
  TargetSelect target="my target" mip=1
FrameEnd
Block SCENE
  ShaderDef lib includeOnly=1 source=@shaders/lib.hlsl
  TargetDef screen sizeCode=7
  TargetDef "my target" sizeCode=5 name.stale=$0041
  DrawPass lib gridWidth=1 params=100,-2
    MaterialUse "rubber"
  MaterialDef rubber
  Return
)");
  ASSERT_TRUE(a.Ok()) << a.errors[0].line << ":" << a.errors[0].column << ": " << a.errors[0].message;

  StreamBuilder b;
  b.Add("ProjectStart").Add("Call", {{"block", 0}, {"depthCamera", 1}}).Add("FrameStart");
  b.Add("Tempo", {{"tempo", 160}}).Add("Track", {{"name", "kick"}, {"volume", 200}, {"pan", -35}});
  // C-4 assembles to note 49, --- to a NoteRow with every field zero, and === to note 255.
  b.Add("Pattern", {{"rows", 3}, {"speed", 4}}).Add("NoteRow", {{"note", 49}, {"gap", 10}}).Add("NoteRow");
  b.Add("NoteRow", {{"note", 255}, {"tag", 1}, {"params", {1, 2}}});
  b.Add("TargetSelect", {{"target", 1}, {"mip", 1}}).Add("FrameEnd").Add("Block", {{"name", "SCENE"}});
  b.Add("ShaderDef", {{"name", "lib"}, {"includeOnly", 1}, {"source", "float4 lib;\r\n"}});
  b.Add("TargetDef", {{"name", "screen"}, {"sizeCode", 7}}).Add("TargetDef", {{"name", "my target"}, {"sizeCode", 5}});
  b.Add("DrawPass", {{"shader", 0}, {"gridWidth", 1}, {"params", {100, -2}}});
  b.Add("MaterialUse", {{"material", 0}}).Add("MaterialDef", {{"name", "rubber"}}).Add("Return");
  std::vector<uint8_t> expected = b.Bytes();
  // ProjectStart is 40 bytes. Of its five tail bytes only the last is nonzero, and it lands at
  // offset 36.
  expected[36] = 1;                                     // ProjectStart's tail
  // 40 + 18 + 9 + 11 + 48 = 126, the offset of the Pattern, so @9 patches byte 135.
  const int64_t pattern = 40 + 18 + 9 + 11 + 48;        // after ProjectStart, Call, FrameStart, Tempo, Track
  expected[pattern + 9] = 0xff;                         // an unread byte of the Pattern
  // Counts back from the end: the final byte, then the sizes of Return, MaterialDef, MaterialUse,
  // DrawPass and this TargetDef itself, which gives its opcode offset.
  const int64_t myTarget = expected.size() - 1 - 9 - 74 - 10 - 69 - 45;
  // Opcode, 9 name bytes and the terminator take offsets +0 to +10. The stale $0041 then writes 00
  // at +11, which needs no patch, and 41 at +12.
  expected[myTarget + 1 + 9 + 2] = 0x41;                // stale byte after "my target" and its terminator
  EXPECT_EQ(a.bytes, expected);
}

TEST(Assembler, ErrorsSayWhereAndWhatWasExpected) {
  struct Case {
    std::string text;
    int line, column;
    std::string message;
  };
  // 33 bytes is one past the 32-byte text limit of a name.
  const std::string longName(33, 'n');
  // Lines and columns are 1-based and point at the offending token. For "Tempo tempo=40000", 6
  // characters of "Tempo " and 6 of "tempo=" put the value at column 13.
  const Case cases[] = {
      {"Fooo x=1", 1, 1, "unknown command 'Fooo'"},
      {"Block A\n  Pattren rows=2\n    C-4\n  Return", 2, 3, "unknown command 'Pattren'"},
      {"End", 1, 1, "the end marker follows the last command by itself"},
      {"Tempo speed=3", 1, 7, "Tempo has no field 'speed' (fields: tempo)"},
      {"Tempo tempo=40000", 1, 13, "expected an integer -32768..32767 for tempo, not '40000'"},
      {"Tempo \"160\"", 1, 7, "expected an integer -32768..32767 for tempo"},
      {"Track x volume=-1", 1, 16, "expected an integer 0..255 for volume, not '-1'"},
      {"DrawPass params=1,2,99999", 1, 21, "expected an integer -32768..32767 for params[2], not '99999'"},
      {"MaterialDef params=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1", 1, 50, "expected at most 15 values for params"},
      {"Tempo 1 2", 1, 9, "expected at most 1 values for Tempo (fields: tempo)"},
      {"Tempo 1 tempo=2", 1, 9, "field tempo is given twice"},
      {"Call depthCamera=1 SCENE", 1, 20, "expected field=value: values without a field name come first"},
      {"Call SCEN\nBlock SCENE\nBlock post", 1, 6, "no block named SCEN (blocks: SCENE, post)"},
      {"Call A\nBlock A\nBlock A", 1, 6, "2 blocks are named A (lines 2 and 3): give its index instead"},
      {"TargetSelect screen", 1, 14, "no target named screen (the text declares none)"},
      {"TargetDef scene\nBlock A\n  DrawPass\n    TextureBind 0 target=scene source=2", 4, 26,
       "expected a number for target: it names a target only with source 0 or 1"},
      {"Block A\nReturn", 2, 1, "expected indentation deeper than 0: Block on line 1 owns this level-1 Return"},
      {"Block A\n  Camera\n    CameraMotion\n   Camera", 4, 4,
       "expected indentation 2 as Camera on line 2: both belong to Block on line 1"},
      {"  FrameStart", 1, 3, "expected no indentation: no command before owns this level-0 FrameStart"},
      {"ShaderDef a source=@shaders/none.hlsl", 1, 20, "cannot read HLSL file 'shaders/none.hlsl': no such file"},
      {"ShaderDef a source=lib.hlsl", 1, 20, "expected @PATH of an HLSL file or a quoted string for source"},
      {"NoteRow note=H-4", 1, 14, "unknown note 'H-4': notes are C-0 .. B-9, with - or #"},
      {"NoteRow note=C4", 1, 14, "expected a note such as C-4 or C#4, --- (empty) or === (release), not 'C4'"},
      {"Block A\n  Pattern rows=2\n    E#4", 3, 5, "unknown note 'E#4': notes are C-0 .. B-9, with - or #"},
      {"Filtr response=0", 1, 1, "unknown command 'Filtr' (did you mean 'Filter'?)"},
      {"Filter respons=0", 1, 8, "Filter has no field 'respons' (did you mean 'response'?)"},
      {"Filter response=lowpas", 1, 17, "unknown response 'lowpas' (did you mean 'lowpass'?)"},
      {"Oscillator waveform=wobble", 1, 21, "unknown waveform 'wobble' (waveform: sine, noise, triangle, saw, square, or a number)"},
      {"Call windowStart=1:0", 1, 18, "a musical time needs a Tempo with a positive tempo before it"},
      {"Tempo 1\n  DelayLine delay=4:0", 2, 19, "4:0 is 42336000 samples, outside an integer 0..65535 of delay"},
      {"Block " + longName, 1, 7, "expected at most 32 bytes of text for name, got 33"},
      {"Block \"a\\x00b\"", 1, 7, "expected text without zero bytes for name"},
      {"Block " + std::string(32, 'n') + " name.stale=$01", 1, 40, "expected room after the text of name"},
      {"Tempo tail=$0g", 1, 12, "expected raw bytes: '$' and pairs of hex digits"},
      {"Tempo tail=$000000000000000000", 1, 12, "expected at most 8 bytes for tail"},
      {"Tempo @11=$01", 1, 7, "expected @OFFSET with an offset 1..10 inside Tempo"},
      {"Tempo tempo.stale=$01", 1, 7, "expected a field, tail, @OFFSET or TEXTFIELD.stale, not 'tempo.stale'"},
      {"Call 3", 1, 1, "Call: block 3 names no block: the project declares 0"},
      {".foo", 1, 1, "expected .noEnd or .trailing $HEX, not '.foo'"},
      {"FrameStart\n\"x\"", 2, 1, "expected a command name or a note"},
  };
  for (const Case& c : cases) {
    const Assembly a = AssembleText(c.text);
    // Exactly one error per case shows that a single mistake produces no follow-on errors.
    ASSERT_EQ(a.errors.size(), 1u) << c.text << (a.errors.empty() ? "" : "\nfirst: " + a.errors[0].message);
    const Diagnostic& d = a.errors[0];
    EXPECT_EQ(d.line, c.line) << c.text;
    EXPECT_EQ(d.column, c.column) << c.text;
    // Messages are matched as substrings, so only the stated part is fixed.
    EXPECT_NE(d.message.find(c.message), std::string::npos) << c.text << "\n got: " << d.message;
  }
}

// Every code of every field that takes codes: its name assembles to its value
// and comes back from the disassembler as the name.
TEST(Assembler, EveryCodeNameRoundTrips) {
  // Tries every code name of every coded field on every opcode. It assembles one command, reads
  // the byte at the field's offset, disassembles, and reassembles.
  int codes = 0;
  for (int opcode = 1; opcode < kOpcodeCount; ++opcode) {
    const OpcodeDesc& op = Describe(static_cast<uint8_t>(opcode));
    for (const FieldDesc& f : op.fields)
      for (const CodeName& code : f.codes) {
        const std::string text = std::string(op.name) + " " + std::string(f.name) + "=" + std::string(code.name);
        const Assembly a = AssembleText(text);
        // Guards the index below: the assembled bytes must reach the field's offset.
        ASSERT_GT(a.bytes.size(), f.offset) << text;
        EXPECT_EQ(a.bytes[f.offset], code.value) << text;
        const Disassembly back = Disassemble(a.bytes);
        if (code.value != 0) {  // zero is the default, which the text leaves out
          EXPECT_NE(back.text.find(std::string(code.name)), std::string::npos) << text << "\n" << back.text;
        }
        // Even when the name is omitted, the disassembled text must assemble back to identical
        // bytes.
        EXPECT_EQ(AssembleText(back.text).bytes, a.bytes) << back.text;
        ++codes;
      }
  }
  // More than 60 codes must be visited, so an empty code table cannot pass without testing
  // anything.
  EXPECT_GT(codes, 60);
}

// bar:beat[:row] at the tempo of the Tempo before it, in the unit of each field.
TEST(Assembler, MusicalTimesBecomeSamplesAndFramesAtTheTempo) {
  struct Case {
    int tempo;
    std::string command;  // a line after a Pattern of speed 4 and an Oscillator, indented as it stands
    std::string field;
    int64_t value;
    int warnings;
  };
  const Case cases[] = {
      // Tempo 160: a beat is 16,537.5 samples, 22.5 frames.
      {160, "      Pattern start=1:0", "start", 66150, 0},
      {160, "      Pattern start=0:1:2", "start", 24806, 0},  // 1.5 beats: 24,806.25
      {160, "        Envelope time=2:0", "time", 132300, 0},
      {160, "      DelayLine delay=0:0:1", "delay", 4134, 0},  // a row: 4,134.375
      {160, "  Call windowStart=2:0", "windowStart", 180, 0},
      {160, "  Camera start=8:0", "start", 16, 0},        // 720 frames, 16 units of 45
      {160, "  Camera start=0:1", "start", 1, 1},         // 22.5 frames round to 45: moved more than a frame
      // Tempo 120: a beat is 22,050 samples, 30 frames.
      {120, "      Pattern start=1:0", "start", 88200, 0},
      {120, "      Pattern start=0:1:2", "start", 33075, 0},
      {120, "  Call windowStart=2:0", "windowStart", 240, 0},
      {120, "  Camera start=1:0", "start", 3, 1},         // 120 frames: 2.67 units
      {120, "  Camera start=3:0", "start", 8, 0},         // 360 frames
  };
  for (const Case& c : cases) {
    const size_t first = c.command.find_first_not_of(' ');
    // The command name is the first word after the indentation.
    const std::string name = c.command.substr(first, c.command.find(' ', first) - first);
    const std::string text = "Block A\n  Tempo " + std::to_string(c.tempo) +
                             "\n    Track t\n      Pattern rows=1 speed=4\n        C-4\n      Oscillator volume=255\n" + c.command +
                             "\n  Return";
    const Assembly a = AssembleText(text);
    ASSERT_TRUE(a.errors.empty()) << text << "\n" << a.errors[0].message;
    // The command is the last before Return: find it by walking the stream.
    const OpcodeDesc& op = Describe(*OpcodeByName(name));
    size_t at = 0, found = 0;
    while (a.bytes[at] != kEnd) {
      if (a.bytes[at] == op.opcode) found = at;
      at += Describe(a.bytes[at]).size;
    }
    const FieldDesc& f = *op.Field(c.field);
    int64_t v = 0;
    // Fields are little-endian over their width. Two-byte fields are signed, so they are
    // sign-extended through int16_t.
    for (uint32_t b = 0; b < f.Width(); ++b) v |= int64_t{a.bytes[found + f.offset + b]} << (8 * b);
    if (f.Width() == 2) v = static_cast<int16_t>(v);
    EXPECT_EQ(v, c.value) << text;
    // (A Pattern written alone here has no note and is warned about as well.)
    const int rounded = static_cast<int>(std::count_if(a.warnings.begin(), a.warnings.end(), [](const Diagnostic& d) {
      return d.message.find("rounded to") != std::string::npos;
    }));
    EXPECT_EQ(rounded, c.warnings) << text;
  }
}

// Structure that assembles but means nothing is reported at its line.
TEST(Assembler, WarnsAboutSlotsNoDeviceReadsAndPointsOutsideAnEnvelope) {
  // Each warned line has a fault: slot 1 is one Oscillator doesn't read, slot 0 one Filter doesn't
  // read, an EnvelopePoint sits under a ModSource, and 0:1 is a Camera start off the unit. The
  // lines around them are meant to stay unwarned.
  const Assembly a = AssembleText(R"(Block A
  Tempo 160
    Track t
      Pattern rows=1 speed=4
        C-4
      Oscillator volume=255
        Envelope slot=7
          EnvelopePoint time=100
        Envelope slot=1
      Filter
        ModSource mode=period slot=1
        ModSource mode=period slot=0
          EnvelopePoint time=3
  Camera start=0:1
  Return)");
  ASSERT_TRUE(a.errors.empty()) << a.errors[0].message;
  struct Expected {
    int line;
    std::string message;
  };
  const Expected expected[] = {
      {9, "Envelope on slot 1, which Oscillator does not read (it reads 0 volume, 2 shape"},
      {12, "ModSource on slot 0, which Filter does not read (it reads 1 frequency, 2 gain, 3 bandwidth, 4 drive, 7 dry)"},
      {13, "EnvelopePoint outside an Envelope"},
      {14, "0:1 at tempo 160 is 0.5 (unit: 45 frames), rounded to 1, which moves it by 22.5 frames"},
  };
  // The exact count means no other line may warn. Warnings arrive in line order.
  ASSERT_EQ(a.warnings.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(a.warnings[i].line, expected[i].line) << a.warnings[i].message;
    EXPECT_NE(a.warnings[i].message.find(expected[i].message), std::string::npos) << a.warnings[i].message;
  }
}

// What loads but can only be silent or never run is warned about at its line;
// what sounds is not.
TEST(Assembler, WarnsAboutWhatCanOnlyBeSilentOrNeverRun) {
  struct Case {
    std::string device;   // lines under the track, after its pattern
    std::string pattern;  // the pattern line
    std::string warning;  // part of the one warning expected, or "" for none
  };
  const std::string note = "        C-4\n";
  // Saw and square are silent at shape 0 unless a shape or an Envelope on slot 2 sets one. A
  // bypassed Shaper passes sound through. At tempo 120 a bar is 2 s, so 205 s is 102:2. 64 one-row
  // repeats at speed 1 from 100:0 end at 116:0.
  const Case cases[] = {
      {"      Oscillator waveform=saw volume=255\n", "      Pattern rows=1 speed=4\n" + note, "with shape 0 is silent"},
      {"      Oscillator waveform=square volume=255\n", "      Pattern rows=1 speed=4\n" + note, "with shape 0 is silent"},
      {"      Oscillator waveform=saw shape=8 volume=255\n", "      Pattern rows=1 speed=4\n" + note, ""},
      {"      Oscillator waveform=triangle volume=255\n", "      Pattern rows=1 speed=4\n" + note, ""},
      // A shape that an envelope sets sounds.
      {"      Oscillator waveform=saw volume=255\n        Envelope value=8 slot=2\n",
       "      Pattern rows=1 speed=4\n" + note, ""},
      {"      Oscillator\n", "      Pattern rows=1 speed=4\n" + note, "volume 0"},
      {"      Oscillator volume=255\n      Shaper curve=tanh\n", "      Pattern rows=1 speed=4\n" + note,
       "Shaper with level 0 silences its track"},
      {"      Oscillator volume=255\n      Shaper curve=tanh bypass=1\n", "      Pattern rows=1 speed=4\n" + note, ""},
      {"      Oscillator volume=255\n", "      Pattern rows=2 speed=4\n        ---\n        ===\n",
       "Pattern without a note never plays"},
      {"      Oscillator volume=255\n", "      Pattern rows=1\n" + note, "Pattern with speed 0"},
      // 205 s at tempo 120 is bar 102:2.
      {"      Oscillator volume=255\n", "      Pattern start=100:0 rows=1 repeats=64 speed=1\n" + note,
       "Pattern runs past 205 s, where the player stops: it ends at 116:0"},
      {"      Oscillator volume=255\n", "      Pattern start=110:0 rows=1 speed=1\n" + note,
       "Pattern starts at 110:0 (220 s), after the player stops at 205 s"},
  };
  for (const Case& c : cases) {
    // The pattern comes before the device lines, matching the order the cases give.
    const std::string text = "Block A\n  Tempo 120\n    Track t\n" + c.pattern + c.device + "  Return";
    const Assembly a = AssembleText(text);
    ASSERT_TRUE(a.errors.empty()) << text << "\n" << a.errors[0].message;
    if (c.warning.empty()) {
      // Cases that sound must produce no warning of any kind.
      EXPECT_TRUE(a.warnings.empty()) << text << "\n" << a.warnings[0].message;
      continue;
    }
    ASSERT_EQ(a.warnings.size(), 1u) << text;
    EXPECT_NE(a.warnings[0].message.find(c.warning), std::string::npos) << a.warnings[0].message;
  }
  // A DrawPass of an include-only library draws nothing; of a shader, it draws.
  const Assembly drawn = AssembleText(R"(Block A
  ShaderDef lib includeOnly=1 source=@shaders/lib.hlsl
  ShaderDef pass source=@shaders/lib.hlsl
  DrawPass pass gridWidth=1 gridHeight=1
  DrawPass lib gridWidth=1 gridHeight=1
  Return)");
  ASSERT_TRUE(drawn.errors.empty()) << drawn.errors[0].message;
  ASSERT_EQ(drawn.warnings.size(), 1u);
  EXPECT_EQ(drawn.warnings[0].line, 5);
  EXPECT_NE(drawn.warnings[0].message.find("\"lib\", an include-only library (includeOnly=1): it draws nothing"),
            std::string::npos)
      << drawn.warnings[0].message;
}

// An Envelope after MasterMix writes nothing while the last track plays no
// pattern; its device then reads 0 (or another track's block on that slot
// number): warned unless the last track plays from 0:0 to the end, or the
// envelope adds to a slot no track writes.
TEST(Assembler, WarnsAboutMixEnvelopesThatReadAStaleSlot) {
  struct Case {
    std::string lead;       // the last track's patterns
    std::string envelope;   // the Filter's envelope after MasterMix
    std::string padDevice;  // more of the first track
    std::string warning;    // part of the one warning expected, or "" for none
  };
  // With speed 1 a row lasts a beat. late's first note is on row 1 (0:1); whole's is on row 0, and
  // four 4-row repeats run to 4:0.
  const std::string late = "      Pattern start=0 rows=4 repeats=4 speed=1\n        ---\n        C-5\n        ---\n        ---\n";
  const std::string whole = "      Pattern start=0 rows=4 repeats=4 speed=1\n        C-5\n        ---\n        ---\n        ---\n";
  const std::string replace = "        Envelope value=4000 slot=1 noteRelative=1\n";
  const std::string add = "        Envelope value=4000 slot=1 readOp=add noteRelative=1\n";
  // replace and multiply read the stale slot, so they warn. add warns only when the pad track
  // writes slot 1. A gap from 4:0 to 6:0, or two repeats ending at 2:0, leaves the lead silent.
  const Case cases[] = {
      {late, replace, "", "writes nothing while the last track, 1 \"lead\", plays no pattern: before its first note at 0:1"},
      {late, "        Envelope value=2 slot=1 readOp=multiply\n", "", "with readOp multiply"},
      {late, add, "", ""},
      {late, add, "        Envelope value=3 slot=1\n", "as last written (by a track's envelope on that slot number)"},
      {whole, replace, "", ""},
      {whole + "      Pattern start=6:0 rows=4 speed=1\n        C-5\n        ---\n        ---\n        ---\n", replace, "",
       "between its patterns"},
      {"      Pattern start=0 rows=4 repeats=2 speed=1\n        C-5\n        ---\n        ---\n        ---\n", replace, "",
       "after it ends at 2:0"},
  };
  for (const Case& c : cases) {
    const std::string text = "Block A\n  Tempo 120\n    Track pad volume=100\n"
                             "      Pattern start=0 rows=4 repeats=4 speed=1\n        C-3\n        ---\n        ---\n        ---\n"
                             "      Oscillator volume=200\n" + c.padDevice +
                             "    Track lead volume=100\n" + c.lead + "      Oscillator volume=200\n"
                             "    MasterMix\n      Filter frequency=300\n" + c.envelope + "          EnvelopePoint time=20000 value=0\n  Return";
    const Assembly a = AssembleText(text);
    ASSERT_TRUE(a.errors.empty()) << text << "\n" << a.errors[0].message;
    std::vector<std::string> mix;
    // Only warnings mentioning MasterMix count, since the tracks themselves may warn.
    for (const auto& w : a.warnings)
      if (w.message.find("after MasterMix") != std::string::npos) mix.push_back(w.message);
    if (c.warning.empty()) {
      EXPECT_TRUE(mix.empty()) << text << "\n" << mix[0];
      continue;
    }
    ASSERT_EQ(mix.size(), 1u) << text;
    EXPECT_NE(mix[0].find(c.warning), std::string::npos) << mix[0];
  }
}

// A Camera cannot start at every frame: the warning says what to write instead.
TEST(Assembler, ACameraStartOffTheBarSaysWhatToWriteInstead) {
  // At tempo 120, 8:0 is 32 beats × 30 = 960 frames, or 21.33 units of 45. Rounding down to 21
  // (frame 945) moves the start 15 frames, and the warning offers a windowed Call that starts
  // exactly at 8:0.
  const Assembly a = AssembleText("Block A\n  Tempo 120\n  Camera start=8:0\n  Return");
  ASSERT_TRUE(a.errors.empty()) << a.errors[0].message;
  ASSERT_EQ(a.warnings.size(), 1u);
  EXPECT_NE(a.warnings[0].message.find("8:0 at tempo 120 is 21.3333 (unit: 45 frames), rounded to 21, which moves it by "
                                       "15 frames"),
            std::string::npos)
      << a.warnings[0].message;
  EXPECT_NE(a.warnings[0].message.find("start=21 at frame 945, start=22 at frame 990): to change the camera at frame "
                                       "960 exactly, write start=21 on a Camera in a block that a Call with "
                                       "windowOn=1 windowStart=8:0 runs"),
            std::string::npos)
      << a.warnings[0].message;
}

// A pattern written once under a name is placed again by its name, with the
// fields given there over its own: the same bytes as the patterns written out,
// which is what dis writes back.
TEST(Assembler, PatternsByNameArePlacedAsTheirRowsWrittenOut) {
  // The placement "Pattern beat 4:0" takes its start from its position and everything else from
  // the first beat. Later placements override repeats or speed, even under another track, and keep
  // rows and swing.
  const Assembly named = AssembleText(R"(Block A
  Tempo 120
    Track kick
      Pattern beat start=0:0 rows=4 repeats=2 speed=1 swing=3
        C-2 gap=40
        ---
        C-2
        ===
      Pattern beat 4:0
      Pattern beat start=8:0 repeats=4
      Oscillator volume=200
    Track bass
      Pattern beat 2:0 speed=2
      Oscillator volume=200
  Return)");
  ASSERT_TRUE(named.Ok()) << named.errors[0].line << ": " << named.errors[0].message;
  std::string rows = "        C-2 gap=40\n        ---\n        C-2\n        ===\n";
  const Assembly written = AssembleText(
      "Block A\n  Tempo 120\n    Track kick\n"
      "      Pattern start=0:0 rows=4 repeats=2 speed=1 swing=3\n" + rows +
      "      Pattern start=4:0 rows=4 repeats=2 speed=1 swing=3\n" + rows +
      "      Pattern start=8:0 rows=4 repeats=4 speed=1 swing=3\n" + rows +
      "      Oscillator volume=200\n    Track bass\n"
      "      Pattern start=2:0 rows=4 repeats=2 speed=2 swing=3\n" + rows +
      "      Oscillator volume=200\n  Return");
  ASSERT_TRUE(written.Ok()) << written.errors[0].message;
  EXPECT_EQ(named.bytes, written.bytes);
  // The disassembly of the named form must assemble back to the same bytes.
  const Assembly again = AssembleText(Disassemble(named.bytes, {}).text);
  EXPECT_EQ(again.bytes, named.bytes);

  // Rows under a placement are an error at their line; a name never written is a new pattern.
  const Assembly rowsUnder = AssembleText(
      "Block A\n  Tempo 120\n    Track t\n      Pattern p rows=1 speed=1\n        C-2\n      Pattern p 1:0\n"
      "        D-2\n  Return");
  ASSERT_EQ(rowsUnder.errors.size(), 1u);
  EXPECT_EQ(rowsUnder.errors[0].line, 7);
  EXPECT_NE(rowsUnder.errors[0].message.find("the pattern placed on line 6 takes its rows from line 4"),
            std::string::npos)
      << rowsUnder.errors[0].message;
}

TEST(Assembler, ReportsEveryBadLineNotJustTheFirst) {
  const Assembly a = AssembleText("Fooo\nTempo tempo=x\nFrameStart\nBar");
  ASSERT_EQ(a.errors.size(), 3u);
  EXPECT_EQ(a.errors[0].line, 1);
  EXPECT_EQ(a.errors[1].line, 2);
  EXPECT_EQ(a.errors[2].line, 4);
}

}  // namespace
}  // namespace fx::fxs
