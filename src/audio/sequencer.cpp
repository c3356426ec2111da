#include "audio/sequencer.h"

#include <cstdint>
#include <cstring>

#include "audio/curves.h"
#include "audio/modulation.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "audio/audio_context.h"
#include "program/interpreter.h"
#include "program/schema.h"

namespace fx {
namespace {

constexpr double kSamplesPerMinute = 44100.0 * 60.0;

void CopyRowData(CurvePoint& to, const CurvePoint& from) {
  to.pointValue = from.pointValue;
  for (int p = 0; p < 4; ++p) to.rowParams[p] = from.rowParams[p];
  to.rowTag = from.rowTag;
}

}  // namespace

void TempoCommand(AudioContext& engine) { engine.audio.music.tempo = Read(engine.interp.cursor, cmd::Tempo::tempo); }

void TrackCommand(AudioContext& engine) {
  AudioState& audio = engine.audio;
  MusicState& music = audio.music;
  const uint8_t* q = engine.interp.cursor;
  const int32_t n = ++music.currentTrack;
  music.firstPatternSeen = 0;
  uint8_t anySolo = 0;
  for (int32_t k = 0; k < music.trackCount && k < kTrackTableEntries; ++k)
    if (audio.trackTable[k].solo == 1) anySolo = 1;
  // The first run after start-up knows no track count yet and stores nothing.
  if (n >= 0 && n < music.trackCount && n < kMixerTracks) {
    TrackEntry& track = audio.trackTable[n];
    track.pan = Read(q, cmd::Track::pan);
    track.solo = Read(q, cmd::Track::solo) != 0 ? 1 : 0;
    const uint8_t factor = anySolo ? Read(q, cmd::Track::solo) : static_cast<uint8_t>(1 - Read(q, cmd::Track::mute));
    track.volume = static_cast<uint8_t>(Read(q, cmd::Track::volume) * factor);
    std::memset(audio.trackBuffers[n], 0, kBlockFrames * 4);
  }
  ClearSlotFlags(audio);
  audio.Slot(kNoteSlot).active = 0;
}

int64_t FindFirstNoteRow(const AudioContext& engine, const uint8_t* p) {
  const uint8_t* first = p + engine.commands[kPattern].size;
  const int64_t rowSize = engine.commands[*first].size;
  const int32_t rows = Read(p, cmd::Pattern::rows);
  const int32_t rate = Read(p, cmd::Pattern::speed) * engine.audio.music.tempo;
  const float x = static_cast<float>(kBlockFrames * engine.audio.playbackStartFrame) -
                  static_cast<float>(Read(p, cmd::Pattern::start));
  int64_t b = 0;  // rows elapsed at the playback start position
  if (x >= 0.0f) b = TruncToInt(static_cast<float>(rate) * x * 3.7792896e-7f);
  for (int64_t i = 0; i < rows; ++i) {
    const int64_t row = FloorMod(b + i, rows);
    const uint8_t note = Read(first + rowSize * row, cmd::NoteRow::note);
    if (note != 0 && note != 255) return b + i;
  }
  return kNoNoteRow;
}

namespace {

// The note lane's block: the note and the row data of each sample.
struct NoteLaneOut {
  float* notes;
  float* params[4];
  float* tags;
};

// Samples from .. to (inclusive) of the note lane's block, span samples at a
// time, with the pattern repeat held over the block: when the first and the
// last of a span lie in one segment so do those between (the time within the
// repeat rises with k), which take the segment's interpolation directly, as
// EvaluateNoteLane works it out, in loops the compiler vectorises. Spans whose
// ends differ are done again in eighths of their length, the last ones sample
// by sample.
void NoteLaneSpans(const ModSlot& lane, double patternLength, int64_t origin, float repeat, SearchHint& hint,
                   const NoteLaneOut& out, int32_t from, int32_t to, int32_t span) {
  const CurvePoint* pts = lane.points;
  const float length = static_cast<float>(patternLength);
  const auto put = [&](int32_t k, const CurveSample& v) {
    out.notes[k] = v.value;
    for (int p = 0; p < 4; ++p) out.params[p][k] = v.rowParams[p];
    out.tags[k] = static_cast<float>(v.rowTag);
  };
  const auto at = [&](int32_t k) {
    return EvaluateNoteLane(lane, patternLength, static_cast<float>(origin + k), &hint, &repeat);
  };
  // The times origin + m as f32: through int32 when they fit (the same integer,
  // so the same rounding), which the vectorised loop can convert.
  const bool narrow = origin >= INT32_MIN && origin + kBlockFrames <= INT32_MAX;
  for (int32_t k = from; k <= to;) {
    const CurveSample a = at(k);
    const int32_t segA = hint.k;
    put(k, a);
    const int32_t last = k + span - 1 < to ? k + span - 1 : to;
    if (last == k) {
      ++k;
      continue;
    }
    const SearchHint atFirst = hint;
    const CurveSample b = at(last);
    if (hint.k != segA) {
      // The search has moved on to the last sample; the earlier ones resume
      // from where the first one left it (every time between lies later).
      hint = atFirst;
      if (span > 8) {
        if (last - 1 >= k + 1) NoteLaneSpans(lane, patternLength, origin, repeat, hint, out, k + 1, last - 1, span / 8);
      } else {
        for (int32_t m = k + 1; m < last; ++m) put(m, at(m));
      }
    } else {
      const int32_t seg = segA > 0 ? segA - 1 : 0;
      const int32_t next = static_cast<int32_t>(FloorModNear(seg + 1, lane.pointCount));
      const float t0 = pts[seg].pointTime;
      float t1 = pts[next].pointTime;
      if (t0 >= t1) t1 = static_cast<float>(static_cast<double>(t1) + patternLength);
      const float va = pts[seg].pointValue, vb = pts[next].pointValue;
      const float shift = repeat * length;
      float* notes = out.notes;
      if (narrow) {
        const int32_t o = static_cast<int32_t>(origin);
        for (int32_t m = k + 1; m < last; ++m) {
          const float d = static_cast<float>(o + m) - shift;
          notes[m] = Lerp(va, vb, (d - t0) / (t1 - t0));
        }
      } else {
        for (int32_t m = k + 1; m < last; ++m) {
          const float d = static_cast<float>(origin + m) - shift;
          notes[m] = Lerp(va, vb, (d - t0) / (t1 - t0));
        }
      }
      for (int p = 0; p < 4; ++p) FillSpan(out.params[p], k + 1, last, a.rowParams[p]);
      FillSpan(out.tags, k + 1, last, static_cast<float>(a.rowTag));
    }
    put(last, b);
    k = last + 1;
  }
}

}  // namespace

void BuildNoteLane(AudioContext& engine, const uint8_t* firstRow) {
  AudioState& audio = engine.audio;
  const MusicState& music = audio.music;
  const uint8_t* pattern = music.currentPattern;
  ModSlot& lane = audio.Slot(kNoteSlot);
  CurvePoint* pts = lane.points;
  const int64_t rowSize = engine.commands[kNoteRow].size;

  const float spr = 2646000.0f / music.patternRate;
  const float swing = static_cast<float>(Read(pattern, cmd::Pattern::swing)) * spr * 0.01f;
  float minStart = static_cast<float>(Read(pattern, cmd::Pattern::rows)) * spr;
  float t = 0.0f, cut = 0.0f;
  int32_t e = 1, i = 0;
  bool wrap = false;
  int32_t j = 0;
  for (const uint8_t* row = firstRow; *row == kNoteRow; row += rowSize, ++j) {
    const float dur = (j % 2 == 0) ? spr - swing : spr + swing;
    const uint8_t note = Read(row, cmd::NoteRow::note);
    if (i == 0 && (note == 0 || note == 255)) {
      i = 2;  // points 0 and 1 carry the last note across the loop point
      wrap = true;
    }
    if (note == 0) {
      // The note goes on: its end point moves to this row's end.
      ++e;
      t += dur;
      pts[i > 0 ? i - 1 : 0].pointTime = t - 1.0f - static_cast<float>(e) * cut;
      continue;
    }
    if (i + 2 > kMaxCurvePoints) break;  // rejected at load
    if (note == 255) {
      CurvePoint& at = pts[i];
      CopyRowData(at, pts[i > 0 ? i - 1 : 0]);
      at.pointTime = t;
      at.retrigger = 0;
      at.release = 1;
      ++e;
      CurvePoint& after = pts[i + 1];
      CopyRowData(after, at);
      after.pointTime = t;
      after.retrigger = 0;
      after.release = 0;
      t += dur;
      i += 2;
      continue;
    }
    cut = static_cast<float>(Read(row, cmd::NoteRow::gap)) / 255.0f * spr;
    CurvePoint& start = pts[i];
    start.pointTime = t;
    start.pointValue = static_cast<float>(note - 1);
    start.retrigger = Read(row, cmd::NoteRow::legato) == 0 ? 1 : 0;
    start.release = 0;
    for (int p = 0; p < 4; ++p) start.rowParams[p] = static_cast<float>(Read(row, cmd::NoteRow::params, p));
    start.rowTag = Read(row, cmd::NoteRow::tag);
    CurvePoint& end = pts[i + 1];
    CopyRowData(end, start);
    end.retrigger = 0;
    end.release = 0;
    end.pointTime = t + dur - 1.0f - cut;
    minStart = MinF(minStart, t);
    t += dur;
    e = 1;
    i += 2;
  }
  if (wrap && i > 0) {
    const float last = pts[i - 1].pointValue;
    pts[0].pointTime = 0.0f;
    pts[0].pointValue = last;
    pts[0].retrigger = 0;
    pts[0].release = 0;
    pts[1].pointTime = minStart;
    pts[1].pointValue = last;
    pts[1].retrigger = 0;
    pts[1].release = 0;
  }
  lane.pointCount = i;
  lane.active = 1;
  lane.readOp = kCombineReplace;

  float* notes = audio.Lane(kNoteLane);
  float* params[4] = {audio.Lane(kRowParamLane), audio.Lane(kRowParamLane + 1), audio.Lane(kRowParamLane + 2),
                      audio.Lane(kRowParamLane + 3)};
  float* tags = audio.Lane(kRowTagLane);
  const int64_t origin = static_cast<int64_t>(kBlockFrames) * engine.timeline.audioFrame - Read(pattern, cmd::Pattern::start);
  SearchHint hint;
  float repeat;
  const bool held = RepeatOverBlock(static_cast<float>(origin), static_cast<float>(origin + kBlockFrames - 1),
                                    static_cast<float>(music.patternLength), repeat);
  const auto put = [&](int32_t k, const CurveSample& v) {
    notes[k] = v.value;
    for (int p = 0; p < 4; ++p) params[p][k] = v.rowParams[p];
    tags[k] = static_cast<float>(v.rowTag);
  };
  const auto at = [&](int32_t k) {
    return EvaluateNoteLane(lane, music.patternLength, static_cast<float>(origin + k), &hint, held ? &repeat : nullptr);
  };
  if (!held || lane.pointCount <= 0) {
    for (int32_t k = 0; k < kBlockFrames; ++k) put(k, at(k));
    return;
  }
  NoteLaneSpans(lane, music.patternLength, origin, repeat, hint, {notes, {params[0], params[1], params[2], params[3]}, tags},
                0, kBlockFrames - 1, 512);
}

void PatternCommand(AudioContext& engine) {
  AudioState& audio = engine.audio;
  MusicState& music = audio.music;
  uint8_t* p = engine.interp.cursor;
  if (music.firstPatternSeen == 0) {
    music.firstPatternSeen = 1;
    music.currentPattern = nullptr;
  }
  if (music.currentTrack < 0) return SkipRowCommands(engine);
  const int32_t rate = Read(p, cmd::Pattern::speed) * music.tempo;
  if (rate == 0) return;  // the rows then run as ordinary commands, doing nothing
  const double length = static_cast<double>(Read(p, cmd::Pattern::rows)) * kSamplesPerMinute / rate;
  if (length == 0.0) return SkipRowCommands(engine);
  const double start = Read(p, cmd::Pattern::start);
  const double end = static_cast<double>(Read(p, cmd::Pattern::repeats)) * length + start;
  const double s = static_cast<double>(static_cast<int64_t>(kBlockFrames) * engine.timeline.audioFrame);
  if (s > end || s < start) return SkipRowCommands(engine);
  // A pattern entered after its start stays silent until its next note.
  const int64_t r = FindFirstNoteRow(engine, p);
  if (r == kNoNoteRow) return SkipRowCommands(engine);
  if (static_cast<double>(r) * kSamplesPerMinute / rate + start > s) return SkipRowCommands(engine);

  const IeeeArithmetic ieee;
  music.patternRate = static_cast<float>(rate);
  music.patternLength = length;
  if (music.currentTrack < kTrackTableEntries) {
    audio.trackTable[music.currentTrack].started = 1;
    audio.trackTable[music.currentTrack].patternEnd = end;
  }
  ClearSlotFlags(audio);
  audio.Slot(kNoteSlot).active = 0;
  music.currentPattern = p;
  BuildNoteLane(engine, p + engine.commands[kPattern].size);
  RunChildren(engine);
}

}  // namespace fx
