// Load-time checks of the music commands: values that address no slot, operator,
// track or lane, and structures the engine's fixed tables cannot hold.
#include <gtest/gtest.h>

#include "testing/stream_builder.h"
#include "program/validate.h"

namespace fx {
namespace {

// Builds a Tempo, a Track and one Pattern whose declared row count is independent of the NoteRow
// commands that follow, so a case can give fewer notes than rows (a rejection) or more (accepted,
// the extra rows joining the note lane).
StreamBuilder PatternWithRows(int rows, std::vector<int> notes) {
  StreamBuilder b;
  b.Add("Tempo", {{"tempo", 160}}).Add("Track").Add("Pattern", {{"rows", rows}, {"repeats", 1}, {"speed", 4}});
  for (int n : notes) b.Add("NoteRow", {{"note", n}});
  return b;
}

// Repeats one command with the same fields; every test below that needs a lone command calls this
// with a count of 1.
StreamBuilder Repeat(const char* command, int count, FieldList fields = {}) {
  StreamBuilder b;
  for (int i = 0; i < count; ++i) b.Add(command, fields);
  return b;
}

// The EnvelopePoint times run 0, 1, 2 and so on. The validator's point count is one more than the
// EnvelopePoint commands added, as the expected messages show: 1800 added is reported as 1801, and
// two added as "the envelope has 3".
StreamBuilder EnvelopeWith(int points, FieldList fields) {
  StreamBuilder b;
  b.Add("Envelope", fields);
  for (int i = 0; i < points; ++i) b.Add("EnvelopePoint", {{"time", i}});
  return b;
}

// Slots run 0..31, operators 0..4 and tracks up to 31. The note lane needs two points per row
// whatever the note, so 901 rows need 1802 points against a limit of 1800, even when the first row
// is empty.
TEST(ValidateMusic, RejectsWhatAddressesNothing) {
  const struct {
    const char* what;
    StreamBuilder stream;
    const char* message;
  } cases[] = {
      {"envelope slot 32", Repeat("Envelope", 1, {{"slot", 32}}), "slot is 32, outside 0 .. 31"},
      {"envelope write operator 5", Repeat("Envelope", 1, {{"writeOp", 5}}), "writeOp is 5, outside 0 .. 4"},
      {"envelope read operator 9", Repeat("Envelope", 1, {{"readOp", 9}}), "readOp is 9, outside 0 .. 4"},
      {"mod source slot 40", Repeat("ModSource", 1, {{"slot", 40}}), "slot is 40, outside 0 .. 31"},
      {"mod source operator 5", Repeat("ModSource", 1, {{"readOp", 5}}), "readOp is 5, outside 0 .. 4"},
      {"mode 0 source 32", Repeat("ModSource", 1, {{"mode", 0}, {"source", 32}}), "source 32 names no track"},
      {"mode 1 source 5", Repeat("ModSource", 1, {{"mode", 1}, {"source", 5}}), "source 5 names no row lane"},
      {"oscillator operator 5", Repeat("Oscillator", 1, {{"outputOp", 5}}), "outputOp is 5, outside 0 .. 4"},
      {"32 tracks", Repeat("Track", 32), "more than 31 Track commands; this is number 32"},
      {"fewer rows than the pattern says", PatternWithRows(4, {61, 0, 0}),
       "rows is 4 but only 3 NoteRow commands follow the pattern"},
      {"901 notes need 1,802 points", PatternWithRows(901, std::vector<int>(901, 61)),
       "the rows need 1802 note lane points, more than 1800"},
      {"an empty first row and 900 notes", PatternWithRows(901, [] {
         // Note 0 marks an empty row; the expected message still counts 1802 points, so emptiness
         // does not lower the need.
         std::vector<int> rows(901, 61);
         rows[0] = 0;
         return rows;
       }()),
       "the rows need 1802 note lane points"},
      {"1,801 envelope points", EnvelopeWith(1800, {}), "has 1801 points, more than 1800"},
  };
  // Exactly one problem is demanded, so a stream that also trips a second check fails the case
  // instead of passing on the first message.
  for (const auto& c : cases) {
    const Validation v = ValidateProject(c.stream.Bytes());
    ASSERT_EQ(v.problems.size(), 1u) << c.what;
    // A substring match lets the full problem text carry more than the expected phrase, such as
    // the command's offset.
    EXPECT_NE(v.problems[0].ToString().find(c.message), std::string::npos) << c.what << ": "
                                                                           << v.problems[0].ToString();
  }
}

// Sits on each limit of the rejecting test (31 tracks, slot 31, operator 4, 1800 points) and adds
// codes beyond the engine's tables, which the engine plays as silence, pass-through or no write,
// so the validator must not refuse them.
TEST(ValidateMusic, AcceptsTheLimitsAndWhatTheEngineHandles) {
  const struct {
    const char* what;
    StreamBuilder stream;
  } cases[] = {
      {"31 tracks", Repeat("Track", 31)},
      {"slot 31, operator 4", Repeat("Envelope", 1, {{"slot", 31}, {"writeOp", 4}, {"readOp", 4}})},
      {"mode 0 reading the master", Repeat("ModSource", 1, {{"mode", 0}, {"source", 31}})},
      {"mode 1 reading the row tag", Repeat("ModSource", 1, {{"mode", 1}, {"source", 4}})},
      {"mode 2 ignores its source", Repeat("ModSource", 1, {{"mode", 2}, {"source", 200}})},
      {"mode 4 writes nothing and plays", Repeat("ModSource", 1, {{"mode", 4}, {"source", 200}})},
      {"mode 255 writes nothing and plays", Repeat("ModSource", 1, {{"mode", 255}})},
      {"900 notes need 1,800 points", PatternWithRows(900, std::vector<int>(900, 61))},
      {"1,800 envelope points", EnvelopeWith(1799, {})},
      {"loop points off are not checked", EnvelopeWith(0, {{"loopStart", 9}, {"loopEnd", 9}})},
      {"loop within the points", EnvelopeWith(2, {{"loopOn", 1}, {"loopStart", 1}, {"loopEnd", 2}})},
      // Warned of: the loop reads a point an earlier curve left in the slot.
      {"loop end beyond the points", EnvelopeWith(2, {{"loopOn", 1}, {"loopStart", 1}, {"loopEnd", 3}})},
      {"a pattern of no rows", PatternWithRows(0, {})},
      {"rows beyond the count join the note lane", PatternWithRows(1, {61, 0})},
      {"speed 0: rows run as commands", Repeat("Pattern", 1, {{"speed", 0}})},
      {"negative tempo: patterns never play", Repeat("Tempo", 1, {{"tempo", -160}})},
      {"multi-tap without taps: silence", Repeat("MultiTap", 1, {{"taps", 0}})},
      {"filter response 7: pass-through", Repeat("Filter", 1, {{"response", 7}})},
      {"oscillator waveform 9: silence", Repeat("Oscillator", 1, {{"waveform", 9}})},
      {"shaper curve 9: unchanged", Repeat("Shaper", 1, {{"curve", 9}})},
  };
  // Ok() holds even when warnings are present, as the loop end beyond the points case relies on.
  for (const auto& c : cases) {
    const Validation v = ValidateProject(c.stream.Bytes());
    EXPECT_TRUE(v.Ok()) << c.what << ": " << (v.Ok() ? "" : v.problems[0].ToString());
  }
}

}  // namespace
}  // namespace fx

namespace fx {
namespace {

// A sustain loop past the envelope's points plays (it reads what an earlier
// curve left in the slot), with a warning at the envelope.
TEST(ValidateMusic, WarnsOfALoopPastThePoints) {
  // Each field is set alone to 4 while the envelope has three points (the Envelope plus two
  // EnvelopePoints), so either end of the loop names a missing point.
  for (const char* field : {"loopStart", "loopEnd"}) {
    StreamBuilder b;
    // The Envelope's own offset is kept so the warning can be checked to point at the envelope and
    // not at one of its points.
    const int64_t at = b.Add("Envelope", {{"loopOn", 1}, {field, 4}}).LastOffset();
    b.Add("EnvelopePoint").Add("EnvelopePoint");
    const Validation v = ValidateProject(b.Bytes());
    EXPECT_TRUE(v.Ok()) << field;
    // A warning, not a problem: v.Ok() above stays true while exactly one warning is reported.
    ASSERT_EQ(v.Warnings().size(), 1u) << field;
    EXPECT_EQ(v.Warnings()[0].offset, at);
    EXPECT_NE(v.Warnings()[0].message.find(std::string(field) + " 4 names no point: the envelope has 3"),
              std::string::npos)
        << v.Warnings()[0].message;
  }
}

}  // namespace
}  // namespace fx
