/*
 * Reads a binary project's timing and reports what is heard and when, with all times in samples at
 * 44,100 per second. Commands splits the stream into records. ReadSongShape walks those records to
 * collect each Track's playing spans, and SongShapeText and BarBeat print the spans as bar:beat.
 * FindSilentTraps scans the records again for settings under which a device, pattern or draw pass
 * produces nothing, using the song shape to judge envelopes after MasterMix. StartFrame turns a
 * frame or musical time given by the user into a frame at the project's first tempo.
 */
#include "tools/fxs/song.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "program/fields.h"
#include "program/schema.h"
#include "program/validate.h"

namespace fx::fxs {
namespace {

// Samples in one minute; samples per beat is this divided by the tempo, so 22,050 at tempo 120.
constexpr double kSamplesPerMinute = 44100.0 * 60.0;

// One record found in the stream: its byte offset, a pointer to its opcode byte, and its schema
// entry.
struct Command {
  size_t offset;
  const uint8_t* at;
  const OpcodeDesc* op;
};

// Stops at kEnd, at an opcode whose size is not positive, or at a record that would run past the
// stream's end, so later readers see whole records only. A truncated tail is dropped without an
// error.
std::vector<Command> Commands(std::span<const uint8_t> project) {
  std::vector<Command> out;
  for (size_t at = 0; at < project.size() && project[at] != kEnd;) {
    const OpcodeDesc& op = Describe(project[at]);
    if (op.size <= 0 || at + static_cast<size_t>(op.size) > project.size()) break;
    out.push_back({at, project.data() + at, &op});
    at += static_cast<size_t>(op.size);
  }
  return out;
}

// The slots the modulation children of the device at index i act on.
std::vector<uint8_t> ModulatedSlots(const std::vector<Command>& commands, size_t i) {
  std::vector<uint8_t> slots;
  // Children are the records right after i whose level is greater. The first record at i's level
  // or above ends the scan, so a later sibling device's envelopes are not counted.
  for (size_t k = i + 1; k < commands.size() && commands[k].op->level > commands[i].op->level; ++k) {
    const uint8_t opcode = commands[k].at[0];
    if (opcode == kEnvelope) slots.push_back(Read(commands[k].at, cmd::Envelope::slot));
    if (opcode == kModSource) slots.push_back(Read(commands[k].at, cmd::ModSource::slot));
  }
  return slots;
}

bool Has(const std::vector<uint8_t>& slots, int slot) {
  return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

// Prints four significant digits: 2.5 prints "2.5" and 1234.56 prints "1235".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// Whether a pattern holds a note (a row that is neither empty nor a release).
bool HasNote(const std::vector<Command>& commands, size_t i) {
  // Note rows must follow the Pattern directly; the first record of another kind ends the pattern.
  for (size_t k = i + 1; k < commands.size() && commands[k].at[0] == kNoteRow; ++k) {
    const uint8_t note = Read(commands[k].at, cmd::NoteRow::note);
    if (note != 0 && note != 255) return true;
  }
  return false;
}

// The row of a pattern's first note, -1 without one.
int64_t FirstNoteRow(const std::vector<Command>& commands, size_t i) {
  for (size_t k = i + 1; k < commands.size() && commands[k].at[0] == kNoteRow; ++k) {
    const uint8_t note = Read(commands[k].at, cmd::NoteRow::note);
    // The row index counts from the record right after the Pattern: a Pattern at index 10 whose
    // first note is at 13 gives row 2.
    if (note != 0 && note != 255) return static_cast<int64_t>(k - i - 1);
  }
  return -1;
}

// The device an Envelope or ModSource at index i belongs to: the command before it one level up.
const Command* Owner(const std::vector<Command>& commands, size_t i) {
  // Walks back from i and takes the nearest earlier record with a lower level; returns null when
  // there is none.
  for (size_t k = i; k-- > 0;)
    if (commands[k].op->level < commands[i].op->level) return &commands[k];
  return nullptr;
}

}  // namespace

// Counts beats from sample 0 at one tempo, four beats to the bar, and rounds beats to thousandths
// so float error does not print 3.9999 for 4. Sample 264,600 at tempo 120 is 12 beats and prints
// "3:0"; sample 33,075 is 1.5 beats and prints "0:1.5".
std::string BarBeat(int64_t sample, int32_t tempo) {
  if (tempo <= 0) return "?";
  const double beats = static_cast<double>(sample) * tempo / kSamplesPerMinute;
  const double rounded = std::round(beats * 1000.0) / 1000.0;
  const int64_t bar = static_cast<int64_t>(std::floor(rounded / 4.0));
  return std::to_string(bar) + ":" + Number(rounded - 4.0 * static_cast<double>(bar));
}

SongShape ReadSongShape(std::span<const uint8_t> project) {
  SongShape song;
  const std::vector<Command> commands = Commands(project);
  // The tempo in force while reading. Each Pattern's length uses the last Tempo before it, while
  // song.tempo keeps the first one.
  int32_t tempo = 0;
  std::vector<SongShape::Span> spans;
  // Sorts the current track's spans by start, merges those that overlap or touch into the track's
  // list, and then empties the buffer. It runs at each Track and once after the loop.
  const auto closeTrack = [&] {
    if (song.tracks.empty()) return;
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<SongShape::Span>& joined = song.tracks.back().spans;
    // After sorting, only the last joined span can overlap: spans 0-352,800 and 352,801-705,600
    // become 0-705,600, while a start of 352,802 opens a second span.
    for (const SongShape::Span& s : spans) {
      // One sample apart is a pattern that follows the one before.
      if (!joined.empty() && s.start <= joined.back().end + 1)
        joined.back().end = std::max(joined.back().end, s.end);
      else
        joined.push_back(s);
    }
    spans.clear();
  };
  for (size_t i = 0; i < commands.size(); ++i) {
    const uint8_t* c = commands[i].at;
    switch (c[0]) {
      case kTempo:
        tempo = Read(c, cmd::Tempo::tempo);
        if (song.tempo == 0) song.tempo = tempo;
        break;
      case kTrack:
        closeTrack();
        song.tracks.push_back({ReadName(c + 1), {}});
        break;
      case kPattern: {
        // Rows per minute are speed rows per beat times the tempo. This is zero before any Tempo,
        // so such a pattern is skipped, as are patterns before the first Track and patterns
        // without a note.
        const int32_t rate = Read(c, cmd::Pattern::speed) * tempo;
        if (song.tracks.empty() || rate <= 0 || !HasNote(commands, i)) break;
        // The samples one pass takes: 64 rows at speed 4 and tempo 120 give 64 x 2,646,000 / 480 =
        // 352,800 samples, which is 8 s.
        const double length = Read(c, cmd::Pattern::rows) * kSamplesPerMinute / rate;
        if (length <= 0) break;
        const int64_t start = Read(c, cmd::Pattern::start);
        // Repeats multiply the pass length, and the fraction of a sample is dropped.
        const int64_t end = start + static_cast<int64_t>(std::floor(Read(c, cmd::Pattern::repeats) * length));
        if (end < start) break;
        // Each span keeps the Pattern's stream offset, so it can point back to that record.
        spans.push_back({start, end, commands[i].offset});
        song.endSample = std::max(song.endSample, end);
        break;
      }
      default:
        break;
    }
  }
  closeTrack();
  return song;
}

std::string SongShapeText(const SongShape& song) {
  // With no Track there is nothing to place.
  if (song.tracks.empty()) return "song: none (no Track)\n";
  // Formats one sample as bar:beat, seconds and frame, at 735 samples a frame, so sample 44,100
  // shows "1 s, frame 60".
  const auto at = [&](int64_t sample) {
    return BarBeat(sample, song.tempo) + " (" + Number(static_cast<double>(sample) / 44100.0) + " s, frame " +
           std::to_string(sample / 735) + ")";
  };
  std::string out = "song: tempo " + std::to_string(song.tempo) + ", " + std::to_string(song.tracks.size()) +
                    (song.tracks.size() == 1 ? " track" : " tracks") + "; the last pattern ends at " + at(song.endSample) + "\n";
  for (size_t t = 0; t < song.tracks.size(); ++t) {
    const SongShape::Track& track = song.tracks[t];
    out += "  track " + std::to_string(t) + " \"" + track.name + "\":";
    if (track.spans.empty()) out += " no pattern that plays";
    for (size_t i = 0; i < track.spans.size(); ++i)
      out += std::string(i ? "," : "") + " " + BarBeat(track.spans[i].start, song.tempo) + "-" +
             BarBeat(track.spans[i].end, song.tempo);
    out += "\n";
  }
  return out;
}

namespace {

// An Envelope after MasterMix writes its slot's block only while the last
// track with patterns has one playing; otherwise its device reads the block as
// it was last written (all 0 before anything wrote it), through the readOp.
void MixSectionEnvelope(const std::vector<Command>& commands, size_t i, const SongShape& shape, int32_t followed,
                        int64_t firstNote, const bool* slotWrittenInTracks, std::vector<Finding>& out) {
  const uint8_t* c = commands[i].at;
  const uint8_t slot = Read(c, cmd::Envelope::slot), readOp = Read(c, cmd::Envelope::readOp);
  // Entries 1 and 2 of kOps are add and subtract. With either, a slot never written only
  // contributes 0, so no finding is made unless some track's child wrote that slot number.
  const bool adds = readOp == 1 || readOp == 2;
  if (adds && !slotWrittenInTracks[slot]) return;  // 0 added or taken away changes nothing
  const Command* owner = Owner(commands, i);
  // Names the owning device and every field it reads through this slot, so the message points at
  // what moves.
  std::string device = owner ? std::string(owner->op->name) : "the device", field = "slot " + std::to_string(slot);
  if (owner)
    for (const FieldDesc& f : owner->op->fields)
      if (f.Modulated() && f.slot == slot) field += " (" + std::string(f.name) + ")";
  std::string when;
  // followed is the index of the last track that had a Pattern before this envelope. A value of
  // -1, or a track with no playing span, means the envelope is never driven.
  if (followed < 0 || static_cast<size_t>(followed) >= shape.tracks.size() || shape.tracks[followed].spans.empty()) {
    when = "writes nothing, as no track before it plays a pattern";
  } else {
    const SongShape::Track& t = shape.tracks[followed];
    // The envelope is driven throughout only when the followed track's first note is at sample 0
    // or earlier and its patterns form one span reaching the song's last pattern end; in that case
    // no finding is made.
    const bool covered = firstNote <= 0 && t.spans.size() == 1 && t.spans[0].end >= shape.endSample;
    if (covered) return;
    when = "writes nothing while the last track, " + std::to_string(followed) + " \"" + t.name +
           "\", plays no pattern: ";
    std::vector<std::string> gaps;
    if (firstNote > 0) gaps.push_back("before its first note at " + BarBeat(firstNote, shape.tempo));
    if (t.spans.size() > 1) gaps.push_back("between its patterns");
    if (t.spans.back().end < shape.endSample) gaps.push_back("after it ends at " + BarBeat(t.spans.back().end, shape.tempo));
    // A start or seek always leaves a gap until the next note, so this gap is listed every time.
    gaps.push_back("after a start or seek until its next note");
    // Joins the gaps as a sentence list: three gaps read "a, b and c", and one gap reads "a".
    for (size_t g = 0; g < gaps.size(); ++g) when += (g == 0 ? "" : g + 1 == gaps.size() ? " and " : ", ") + gaps[g];
  }
  static const char* const kOps[] = {"replace", "add", "subtract", "multiply", "divide"};
  // A readOp beyond the table prints as its number.
  const std::string op = readOp < 5 ? kOps[readOp] : std::to_string(readOp);
  out.push_back({commands[i].offset,
                 "Envelope after MasterMix " + when + ". " + device + " then reads " + field + " as last written (" +
                     (adds ? "by a track's envelope on that slot number" : "0 until something writes it") +
                     ") with readOp " + op + (adds ? "" : ": a filter at frequency 0 bursts at full scale") +
                     ". Cure: readOp=add, the resting value in the field and the curve counting from 0" +
                     (adds ? ", on a slot number no track writes" : "") +
                     "; or a last track that plays from 0:0 to the song's end"});
}

}  // namespace

// Makes one pass over the records, keeping running state: the tempo, whether the scan is inside a
// track or after MasterMix, the current track index, and which slot numbers track children wrote.
// Each finding carries the offset of the record it is about.
std::vector<Finding> FindSilentTraps(std::span<const uint8_t> project) {
  std::vector<Finding> out;
  const std::vector<Command> commands = Commands(project);
  // Collected before the main pass so that ShaderDef number n of the whole stream is shader slot
  // n, even for a DrawPass that comes before it.
  std::vector<const uint8_t*> shaders;
  for (const Command& c : commands)
    if (c.at[0] == kShaderDef) shaders.push_back(c.at);
  int32_t tempo = 0;
  bool inTrack = false, mixSection = false;
  // The mix section's envelopes follow the current pattern of the last track
  // that has patterns: its first note, and the slots the tracks write.
  const SongShape shape = ReadSongShape(project);
  int32_t track = -1, followed = -1;
  // INT64_MAX stands for no note seen yet, so the first pattern's note replaces it through
  // std::min.
  int64_t followedFirstNote = INT64_MAX;
  // Indexed by the 8-bit slot number, so all 256 values fit.
  bool slotWrittenInTracks[256] = {};
  for (size_t i = 0; i < commands.size(); ++i) {
    const uint8_t* c = commands[i].at;
    const size_t at = commands[i].offset;
    // Marked before the switch, so an envelope inside a track counts for every later mix-section
    // envelope.
    if (inTrack && c[0] == kEnvelope) slotWrittenInTracks[Read(c, cmd::Envelope::slot)] = true;
    if (inTrack && c[0] == kModSource) slotWrittenInTracks[Read(c, cmd::ModSource::slot)] = true;
    switch (c[0]) {
      case kTempo:
        tempo = Read(c, cmd::Tempo::tempo);
        break;
      case kTrack:
        inTrack = true;
        mixSection = false;
        ++track;
        break;
      case kMasterMix:
        inTrack = false;
        mixSection = true;
        break;
      case kEnvelope:
        if (mixSection) MixSectionEnvelope(commands, i, shape, followed, followedFirstNote, slotWrittenInTracks, out);
        break;
      case kOscillator: {
        const std::vector<uint8_t> slots = ModulatedSlots(commands, i);
        const uint8_t waveform = Read(c, cmd::Oscillator::waveform);
        // The message calls waveforms 3 and 4 saw and square. A modulation child on slot 2 exempts
        // the oscillator, since it can change the result at run time.
        if ((waveform == 3 || waveform == 4) && Read(c, cmd::Oscillator::shape) == 0 && !Has(slots, 2))
          out.push_back({at, std::string("Oscillator waveform=") + (waveform == 3 ? "saw" : "square") +
                                 " with shape 0 is silent: every sample is 0 (shape sets how sharp the " +
                                 (waveform == 3 ? "saw's edge" : "square") +
                                 " is, from 1 soft to 255 hard; try shape=8)"});
        // In the same way, a child on slot 0 can drive the volume.
        if (Read(c, cmd::Oscillator::volume) == 0 && !Has(slots, 0))
          out.push_back({at, "Oscillator with volume 0 and nothing on slot 0 (volume) is silent (255 is full scale)"});
        break;
      }
      case kShaper:
      case kSaturator: {
        const bool shaper = c[0] == kShaper;
        const uint8_t level = shaper ? Read(c, cmd::Shaper::level) : Read(c, cmd::Saturator::level);
        const uint8_t bypass = shaper ? Read(c, cmd::Shaper::bypass) : Read(c, cmd::Saturator::bypass);
        // The slot is taken from the schema's level field, so the exemption follows whichever slot
        // that field uses.
        const int levelSlot = shaper ? cmd::Shaper::level.slot : cmd::Saturator::level.slot;
        // A bypassed device is not reported, whatever its level.
        if (level == 0 && bypass == 0 && !Has(ModulatedSlots(commands, i), levelSlot))
          out.push_back({at, std::string(shaper ? "Shaper" : "Saturator") + " with level 0 silences " +
                                 (inTrack ? "its track" : "the mix") + " (level 255 keeps full scale)"});
        break;
      }
      case kPattern: {
        if (!inTrack) break;
        // The first Pattern of a new track makes that track the followed one and forgets the
        // previous track's first note. Mix-section envelopes therefore follow the last track with
        // patterns before them.
        if (followed != track) followed = track, followedFirstNote = INT64_MAX;
        const int32_t speed = Read(c, cmd::Pattern::speed);
        // A product of zero or below means there is no Tempo yet or the speed is 0, so a row has
        // no length.
        if (speed * tempo <= 0) {
          out.push_back({at, "Pattern with speed " + std::to_string(speed) + " at tempo " + std::to_string(tempo) +
                                 " never plays: a row lasts 44,100 x 60 / (speed x tempo) samples"});
          break;
        }
        if (!HasNote(commands, i)) {
          out.push_back({at, "Pattern without a note never plays (its rows are all --- or ===)"});
          break;
        }
        const double length = Read(c, cmd::Pattern::rows) * kSamplesPerMinute / (speed * tempo);
        const int64_t start = Read(c, cmd::Pattern::start);
        const double end = static_cast<double>(start) + Read(c, cmd::Pattern::repeats) * length;
        // Keeps the earliest first note among the followed track's patterns, rounded up to a whole
        // sample. A pattern at 0 whose first note is row 2, at speed 4 and tempo 120, gives 2 x
        // 2,646,000 / 480 = 11,025.
        followedFirstNote = std::min(followedFirstNote, start + static_cast<int64_t>(std::ceil(
                                                            FirstNoteRow(commands, i) * kSamplesPerMinute / (speed * tempo))));
        // A start at or beyond the player's limit is reported on its own; otherwise only a pattern
        // whose end passes the limit is reported.
        if (start >= kPlayerLimitSamples)
          out.push_back({at, "Pattern starts at " + BarBeat(start, tempo) + " (" + Number(start / 44100.0) +
                                 " s), after the player stops at 205 s: it is never heard"});
        else if (end > static_cast<double>(kPlayerLimitSamples))
          out.push_back({at, "Pattern runs past 205 s, where the player stops: it ends at " +
                                 BarBeat(static_cast<int64_t>(end), tempo) + " (" + Number(end / 44100.0) +
                                 " s); what lies beyond " + BarBeat(kPlayerLimitSamples, tempo) + " is never heard"});
        break;
      }
      case kDrawPass: {
        const uint8_t slot = Read(c, cmd::DrawPass::shader);
        // Slots beyond the collected shaders are not checked here.
        if (slot < shaders.size() && Read(shaders[slot], cmd::ShaderDef::includeOnly) == 1)
          out.push_back({at, "DrawPass of shader " + std::to_string(slot) + " \"" + ReadName(shaders[slot] + 1) +
                                 "\", an include-only library (includeOnly=1): it draws nothing"});
        break;
      }
      default:
        break;
    }
  }
  return out;
}

std::optional<int64_t> StartFrame(const std::string& text, std::span<const uint8_t> project, std::string& error) {
  // Only digits and colons pass, so signs, spaces and empty text are refused before parsing.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char ch) { return (ch >= '0' && ch <= '9') || ch == ':'; })) {
    error = "expected a frame or bar:beat[:row], not '" + text + "'";
    return std::nullopt;
  }
  int64_t parts[3] = {0, 0, 0};
  int count = 0;
  size_t from = 0;
  while (true) {
    const size_t colon = text.find(':', from);
    const std::string part = text.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    // At most nine digits keeps stoll within int64. An empty part, as in "1::2" or a trailing
    // colon, is refused, and so is a fourth part.
    if (part.empty() || part.size() > 9 || count == 3) {
      error = "expected a frame or bar:beat[:row], not '" + text + "'";
      return std::nullopt;
    }
    parts[count++] = std::stoll(part);
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  // A plain number is taken directly as a frame and needs no tempo.
  if (count == 1) return parts[0];
  if (count < 2) {
    error = "expected a frame or bar:beat[:row], not '" + text + "'";
    return std::nullopt;
  }
  // Musical time uses the project's first Tempo, as ReadSongShape records it, whatever Tempo
  // changes follow.
  const int32_t tempo = ReadSongShape(project).tempo;
  if (tempo <= 0) {
    error = "a start of " + text + " needs a Tempo in the project";
    return std::nullopt;
  }
  // Counts four beats to a bar and four rows to a beat.
  const double beats = parts[0] * 4.0 + static_cast<double>(parts[1]) + static_cast<double>(parts[2]) / 4.0;
  // A minute is 44,100 x 60 / 735 = 3,600 frames, so a beat is 3,600 / tempo frames. "2:1:2" at
  // tempo 160 is 9.5 beats, or 213.75 frames, rounded up to 214. The small subtraction keeps an
  // exact whole frame from being pushed up by float error.
  return static_cast<int64_t>(std::ceil(beats * 3600.0 / tempo - 1e-9));
}

}  // namespace fx::fxs
