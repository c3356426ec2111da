/*
 * Builds a project byte stream shaped like the show's music, through a StreamBuilder wrapped by
 * Song. The constructor writes ProjectStart, FrameStart and Tempo 160. After that, each Track, Add
 * and Envelope call appends its commands in call order, so every device lands after the track it
 * follows and every envelope after the device it follows. Bytes appends the mix, its Shaper and
 * the closing commands. ShowShapedSong makes the calls for nine tracks with 4 + 3 + 3 + 3 + 3 + 3
 * + 3 + 3 + 3 = 28 patterns, and the SongShape flags change only the note rows and the added
 * envelopes.
 */
#include "song_fixture.h"

#include <cmath>
#include <string>

#include "program/schema.h"
#include "testing/stream_builder.h"

namespace fx::bench {
namespace {

// 205 × 44,100 = 9,040,500 samples, which every pattern segment and the slot ramps divide up.
constexpr int kSongSamples = 205 * 44100;
constexpr int kRows = 61;  // 28 patterns of 61 rows: 1,708 rows

// Song keeps the shape for the rows and slot envelopes, and counts Envelope calls so that the
// first sixteen get four points and the rest three.
class Song {
 public:
  explicit Song(const SongShape& shape) : shape_(shape) {
    b_.Add("ProjectStart").Add("FrameStart").Add("Tempo", {{"tempo", 160}});
  }

  // A track with `patterns` patterns that follow each other over the song.
  // note(row, pattern) gives the row's note byte.
  template <typename Notes>
  void Track(const char* name, int volume, int pan, int patterns, int speed, Notes note) {
    b_.Add("Track", {{"name", name}, {"volume", volume}, {"pan", pan}});
    // 2,646,000 is 44,100 × 60, divided by speed × tempo (160). For example, speed 4 gives
    // 2,646,000 / 640 = 4,134.375 samples per row, and 252,196.875 for one pass of 61 rows.
    const double rowSamples = 2646000.0 / (speed * 160);
    // Integer division: four patterns get 9,040,500 / 4 = 2,260,125 samples each, and three get
    // 3,013,500.
    const int segment = kSongSamples / patterns;
    // Rounded up so that the passes cover the whole segment. For the kick (four patterns, speed
    // 4), 2,260,125 / 252,196.875 ≈ 8.96 gives 9 repeats.
    const int repeats = static_cast<int>(std::ceil(segment / (kRows * rowSamples)));
    for (int p = 0; p < patterns; ++p) {
      // For four patterns the starts are 1, 2,260,126, 4,520,251 and 6,780,376.
      b_.Add("Pattern", {{"start", p * segment + 1}, {"rows", kRows}, {"repeats", repeats}, {"speed", speed}});
      for (int r = 0; r < kRows; ++r) {
        int n = note(r, p);
        // Every row after the first gets note 0, which is the rest that follows the first note.
        if (shape_.firstNoteOnly && r > 0) n = 0;
        // Of the 61 rows, 21 have a gap of 20 (rows 0, 3, …, 60) and 8 carry tag 1 (rows 0, 8, …,
        // 56).
        b_.Add("NoteRow", {{"note", n}, {"gap", r % 3 == 0 ? 20 : 0}, {"tag", r % 8 == 0 ? 1 : 0}});
      }
    }
  }

  // With everySlotModulated, a device command (level 3) is followed at once by one envelope per
  // slot. The slots are those of its modulated fields plus any extra slot numbered below 32. These
  // envelopes come before any Envelope the caller adds next, and they do not count toward
  // envelopes_.
  void Add(const char* command, FieldList fields = {}) {
    b_.Add(command, fields);
    if (!shape_.everySlotModulated) return;
    const OpcodeDesc& d = Describe(*OpcodeByName(command));
    if (d.level != 3) return;  // devices only
    std::vector<int> slots;
    for (const FieldDesc& f : d.fields)
      if (f.Modulated()) slots.push_back(f.slot);
    for (const CodeName& extra : d.extraSlots)
      if (extra.value < 32) slots.push_back(static_cast<int>(extra.value));
    for (int slot : slots) {
      // noteRelative 0 puts the ramp on song time. It runs from 0 to 7 across all 9,040,500
      // samples.
      b_.Add("Envelope", {{"value", 0}, {"slot", slot}, {"readOp", 1}, {"noteRelative", 0}});
      b_.Add("EnvelopePoint", {{"time", kSongSamples}, {"value", 7}});
    }
  }

  // An envelope on a slot: points fall from `from` to 0 over `length` samples,
  // three or four of them so that the song holds 115 points in all.
  void Envelope(int slot, int from, int length, int readOp = 0, int noteRelative = 1) {
    // ShowShapedSong makes 33 Envelope calls, so 16 × 4 + 17 × 3 = 115 points. The sixteenth call
    // is the crash's second envelope.
    const int points = envelopes_ < 16 ? 4 : 3;
    ++envelopes_;
    b_.Add("Envelope", {{"value", from}, {"slot", slot}, {"readOp", readOp}, {"noteRelative", noteRelative}});
    for (int k = 1; k <= points; ++k)
      b_.Add("EnvelopePoint", {{"time", length * k / points}, {"value", from * (points - k) / points}});
  }

  // Appends the closing commands to the builder, so it is the last call made on a Song.
  std::vector<uint8_t> Bytes() {
    b_.Add("MasterMix");
    b_.Add("Shaper", {{"curve", 2}, {"gain", 8}, {"level", 255}});  // on the mix
    b_.Add("SongEnd").Add("TimeSpan").Add("FrameEnd");
    return b_.Bytes();
  }

 private:
  SongShape shape_;
  StreamBuilder b_;
  // Counts only Envelope calls, not the slot envelopes that Add writes.
  int envelopes_ = 0;
};

// For example, Every(r, 8, 40, 4) gives note 40 on rows 4, 12, …, 60 and 0 on all others.
int Every(int row, int step, int note, int offset = 0) { return (row + offset) % step == 0 ? note : 0; }

}  // namespace

std::vector<uint8_t> ShowShapedSong(const SongShape& shape) {
  Song s(shape);

  // Note 25 on rows 0, 4, …, 60: 16 notes per pass.
  s.Track("kick", 228, 0, 4, 4, [](int r, int) { return Every(r, 4, 25); });
  s.Add("Oscillator", {{"volume", 255}, {"waveform", 4}, {"shape", 13}, {"colour", 25}});
  s.Envelope(0, 255, 6000);
  s.Envelope(11, 120, 800, 1);
  s.Add("Filter", {{"response", 0}, {"frequency", 200}, {"bandwidth", 40}, {"shape", 2}});
  s.Envelope(1, 400, 3000, 1);
  s.Add("Filter", {{"response", 1}, {"frequency", 30}, {"shape", 0}});
  s.Add("Saturator", {{"drive", 12}, {"exponent", -40}, {"level", 255}});
  s.Add("Shaper", {{"curve", 2}, {"gain", 52}, {"level", 255}});
  s.Add("DelayLine", {{"delay", 120}, {"feedback", 10}});
  s.Envelope(2, 30, 4000, 1);

  // Every(r, 8, 40, 4) puts the snare on rows 4, 12, …, 60, between the kicks on rows divisible by
  // 8.
  s.Track("snare", 180, -20, 3, 4, [](int r, int) { return Every(r, 8, 40, 4); });
  s.Add("Oscillator", {{"volume", 255}, {"waveform", 1}});
  s.Envelope(0, 255, 9000);
  s.Add("Filter", {{"response", 2}, {"frequency", 1800}, {"bandwidth", 120}, {"shape", 1}});
  s.Envelope(1, 2500, 4000, 1);
  s.Add("Filter", {{"response", 1}, {"frequency", 150}, {"shape", 0}});
  s.Add("DelayLine", {{"delay", 300}, {"feedback", 20}});
  s.Envelope(0, 200, 5000, 1, 0);
  s.Add("ModSource", {{"mode", 0}, {"source", 0}, {"slot", 2}, {"readOp", 1}, {"amount", 100}});
  s.Add("DelayLine", {{"delay", 40}, {"delayRows", 3}, {"feedback", -30}});
  s.Add("Shaper", {{"curve", 1}, {"gain", 190}, {"level", 255}});
  s.Envelope(1, 64, 3000, 1);

  // Two hat tracks panned −35 and 35. Only the first gets the ModSource, which makes ten
  // modulation sources in the song.
  for (const int pan : {-35, 35}) {
    const bool first = pan < 0;
    s.Track("hat", 104, pan, 3, 8, [](int r, int) { return Every(r, 2, 70); });
    s.Add("Oscillator", {{"volume", 255}, {"waveform", 1}});
    s.Envelope(0, 255, 1500);
    s.Add("Filter", {{"response", 1}, {"frequency", 8000}, {"shape", 0}});
    s.Envelope(1, 2000, 1500, 1);
    s.Add("Filter", {{"response", 0}, {"frequency", 12170}, {"shape", 3}});
    s.Add("MultiTap", {{"taps", 5}, {"spread", 36}, {"gain", 84}});
    s.Envelope(1, 300, 2000, 1);
    s.Add("DelayLine", {{"delay", 1032}, {"feedback", 30}, {"jitter", 500}, {"sweepDepth", 300}, {"sweepRate", 200}});
    s.Add("DelayLine", {{"delay", 700}, {"feedback", 25}, {"spread", 985}});
    if (first) s.Add("ModSource", {{"mode", 3}, {"slot", 4}, {"readOp", 1}, {"amount", 10}});
  }

  // Speed 2 with a note on row 0 only: one crash per pass.
  s.Track("crash", 150, 10, 3, 2, [](int r, int) { return r == 0 ? 60 : 0; });
  s.Add("Oscillator", {{"volume", 255}, {"waveform", 1}});
  s.Envelope(0, 255, 40000);
  s.Add("Filter", {{"response", 1}, {"frequency", 3000}, {"shape", 0}});
  s.Add("Filter", {{"response", 4}, {"frequency", 6000}, {"gain", 4}, {"bandwidth", 300}, {"shape", 4}});
  s.Envelope(1, 3000, 40000, 1);
  s.Add("Filter", {{"response", 0}, {"frequency", 11000}, {"shape", 0}});
  s.Add("DelayLine", {{"delay", 900}, {"feedback", 40}, {"sweepDepth", 3399}, {"sweepRate", 15221}});
  s.Add("DelayLine", {{"delay", 450}, {"delayRows", 3}, {"feedback", 35}, {"spread", 500}});
  s.Add("MultiTap", {{"taps", 9}, {"spread", 901}, {"gain", 91}});
  s.Add("Saturator", {{"drive", 14}, {"exponent", 100}, {"level", 255}, {"mix", 0}});
  s.Envelope(0, 255, 20000, 1);
  s.Add("ModSource", {{"mode", 1}, {"source", 1}, {"slot", 3}, {"readOp", 1}, {"amount", 255}});

  // Rows 6, 13, 20, … get note 255, and the others 28 + (5r + 3p) mod 13. For example, row 1 of
  // pattern 0 gives 33.
  s.Track("bass4", 200, 0, 3, 4, [](int r, int p) { return r % 7 == 6 ? 255 : 28 + (r * 5 + p * 3) % 13; });
  s.Add("Oscillator", {{"volume", 255}, {"waveform", 4}, {"shape", 255}, {"colour", 255}, {"vibratoDepth", 3},
                       {"vibratoRate", 84}});
  s.Envelope(0, 255, 12000);
  s.Envelope(2, 200, 6000, 1);
  s.Add("Filter", {{"response", 0}, {"frequency", 400}, {"bandwidth", 208}, {"drive", 42}, {"shape", 2}});
  s.Envelope(1, 2000, 5000, 1);
  s.Add("ModSource", {{"mode", 1}, {"source", 0}, {"slot", 3}, {"readOp", 1}, {"amount", 100}});
  s.Add("Filter", {{"response", 0}, {"frequency", 2500}, {"shape", 4}, {"dry", 54}});
  s.Add("Saturator", {{"drive", 22}, {"level", 255}, {"mix", 128}});
  s.Add("Shaper", {{"curve", 3}, {"gain", 60}, {"level", 255}});
  s.Add("DelayLine", {{"delay", 600}, {"feedback", 24}});
  s.Envelope(2, 20, 8000, 1);
  s.Add("DelayLine", {{"delay", 0}, {"delayRows", 3}, {"feedback", 16}});

  for (int g = 0; g < 3; ++g) {
    // Volumes 160, 180 and 200, pans −30, 0 and 30. Row 4 of the second guitar in pattern 0 gives
    // 46 + (7 + 5) mod 24 = 58.
    s.Track("guitar", 160 + 20 * g, -30 + 30 * g, 3, 4,
            [g](int r, int p) { return Every(r, 4, 46 + (r / 4 * 7 + g * 5 + p * 2) % 24); });
    s.Add("Oscillator", {{"volume", 180}, {"waveform", 1}});
    s.Envelope(0, 255, 600);
    s.Add("DelayLine", {{"delay", 0}, {"feedback", 50}});
    s.Add("ModSource", {{"mode", 2}, {"slot", 0}, {"readOp", 1}, {"amount", 0}});
    s.Envelope(2, 8, 20000, 1);
    s.Add("DelayLine", {{"delay", 0}, {"feedback", 44}, {"spread", 3}});
    s.Add("ModSource", {{"mode", 2}, {"slot", 0}, {"readOp", 1}, {"amount", 255}});
    s.Add("Filter", {{"response", 0}, {"frequency", 3000}, {"bandwidth", 80}, {"shape", 2}});
    s.Envelope(1, 4000, 10000, 1);
    s.Add("Filter", {{"response", 4}, {"frequency", 800}, {"gain", 4}, {"bandwidth", 500}, {"shape", 2}});
    s.Envelope(2, 6, 10000, 1);
    s.Add("Shaper", {{"curve", 4}, {"gain", 100}, {"level", 255}});
    s.Add("Saturator", {{"drive", 12}, {"exponent", 50}, {"level", 255}, {"mix", 60}});
    // Only the first two guitars get a MultiTap, making five in all with the two hats and the
    // crash.
    if (g < 2) s.Add("MultiTap", {{"taps", 7}, {"spread", 5229}, {"gain", 106}});
  }
  return s.Bytes();
}

}  // namespace fx::bench
