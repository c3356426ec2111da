// Breakpoint curves of the modulation slots: the segment search shared by every
// curve, the note lane's looping evaluation and the slot curves of envelopes
// with their note-relative time and sustain loop.
#pragma once

#include <xmmintrin.h>

#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>

#include "audio/audio_state.h"

namespace fx {

// to[from .. end - 1] = v, sixteen floats to a pass.
inline void FillSpan(float* to, int32_t from, int32_t end, float v) {
  const __m128 vv = _mm_set1_ps(v);
  int32_t i = from;
  for (; i + 16 <= end; i += 16) {
    _mm_storeu_ps(to + i, vv);
    _mm_storeu_ps(to + i + 4, vv);
    _mm_storeu_ps(to + i + 8, vv);
    _mm_storeu_ps(to + i + 12, vv);
  }
  for (; i + 4 <= end; i += 4) _mm_storeu_ps(to + i, vv);
  for (; i < end; ++i) to[i] = v;
}

// Where the previous search of a curve ended. A search for a time not below the
// previous one may start there: every point it passed lay below that time.
struct SearchHint {
  float d = std::numeric_limits<float>::quiet_NaN();
  int32_t k = 0;
};

// The smallest index whose pointTime >= d (pointCount when none), minus one,
// at least 0: the segment that contains d.
inline int32_t SegmentSearch(const ModSlot& slot, float d, SearchHint* hint = nullptr) {
  const int32_t count = slot.pointCount;
  int32_t k = 0;
  if (hint != nullptr && d >= hint->d) k = hint->k;
  while (k < count && !(slot.points[k].pointTime >= d)) ++k;
  if (hint != nullptr) {
    hint->d = d;
    hint->k = k;
  }
  return k > 0 ? k - 1 : 0;
}

struct CurveSample {
  float value = 0.0f;
  float rowParams[4] = {};
  uint8_t rowTag = 0;
};

// The note lane (slot 32) at time x since the pattern start: it repeats every
// pattern length and glides linearly between its points. A lane without points
// gives 0.
// repeat, when given, is floor(x / length) (RepeatOverBlock).
inline CurveSample EvaluateNoteLane(const ModSlot& lane, double patternLength, float x, SearchHint* hint = nullptr,
                                    const float* repeat = nullptr) {
  CurveSample out;
  const int32_t count = lane.pointCount;
  if (count <= 0) return out;
  const float length = static_cast<float>(patternLength);
  const float d = repeat != nullptr ? x - *repeat * length : FloorModF(x, length);
  const int32_t seg = SegmentSearch(lane, d, hint);
  const int32_t next = static_cast<int32_t>(FloorModNear(seg + 1, count));
  const CurvePoint& a = lane.points[seg];
  const CurvePoint& b = lane.points[next];
  const float t0 = a.pointTime;
  float t1 = b.pointTime;
  if (t0 >= t1) t1 = static_cast<float>(static_cast<double>(t1) + patternLength);
  const float f = (d - t0) / (t1 - t0);
  out.value = Lerp(a.pointValue, b.pointValue, f);
  for (int p = 0; p < 4; ++p) out.rowParams[p] = a.rowParams[p];
  out.rowTag = static_cast<uint8_t>(a.rowTag);
  return out;
}

// What an envelope's evaluation carries from one sample to the next so that a
// block of rising times costs one pass over the points.
struct SlotCursor {
  SearchHint segment;
  // The scan of the note lane for note-relative curves.
  float scanTime = std::numeric_limits<float>::quiet_NaN();
  int32_t scanned = 0;            // points with pointTime <= scanTime
  int32_t lastRetrigger = -1;     // among them
  int32_t lastRelease = 0;
  int32_t laneLastRetrigger = -1;  // of the whole lane
  // When every time of the block lies in one pattern repeat: floor(x / length),
  // the same for all of them (see RepeatOverBlock).
  bool repeatHeld = false;
  float repeat = 0.0f;
};

// floor(x / length) when it is the same for every time from first to last:
// the division and the floor never decrease as x rises, so equal ends mean
// equal values between them. With a positive finite length and times that are
// integers converted or summed (never -0), no zero of the other sign hides
// between them. Then FloorModF(x, length) is x - repeat * length exactly.
inline bool RepeatOverBlock(float first, float last, float length, float& repeat) {
  if (!(length > 0.0f && std::isfinite(length))) return false;
  const float q0 = FloorF(first / length), q1 = FloorF(last / length);
  repeat = q0;
  return q0 == q1;
}

SlotCursor MakeSlotCursor(const AudioState& audio, int32_t slot);

// The curve of slot 0 .. 31 at time x (song time, or time since the pattern
// start for a note-relative curve).
float EvaluateSlotCurve(const AudioState& audio, int32_t slot, float x, SlotCursor& cursor);

namespace curve_detail {

// Time since the note that started most recently at time x of the pattern
// repeat, with the sustain loop applied.
[[gnu::always_inline]] inline float NoteRelativeTime(const AudioState& audio, const ModSlot& slot, float x, SlotCursor& c,
                                                     float* noteStart = nullptr) {
  const ModSlot& lane = audio.Slot(kNoteSlot);
  const float length = static_cast<float>(audio.music.patternLength);
  const float tw = c.repeatHeld ? x - c.repeat * length : FloorModF(x, length);
  // The scan takes every point with pointTime <= tw; a later time scans on from
  // where an earlier one stopped.
  if (!(tw >= c.scanTime)) {
    c.scanned = 0;
    c.lastRetrigger = -1;
    c.lastRelease = 0;
  }
  c.scanTime = tw;
  while (c.scanned < lane.pointCount && tw >= lane.points[c.scanned].pointTime) {
    if (lane.points[c.scanned].retrigger != 0) c.lastRetrigger = c.scanned;
    if (lane.points[c.scanned].release != 0) c.lastRelease = c.scanned;
    ++c.scanned;
  }
  int32_t g = c.lastRetrigger;
  float tg;
  if (g >= 0) {
    tg = lane.points[g].pointTime;
  } else if (c.laneLastRetrigger >= 0) {
    // The note that started in the previous repeat.
    g = c.laneLastRetrigger;
    tg = lane.points[g].pointTime - length;
  } else {
    // A lane without any retriggering note: time within the repeat, never released.
    g = kMaxCurvePoints;
    tg = 0.0f;
  }
  if (noteStart != nullptr) *noteStart = tg;
  const int32_t h = c.lastRelease;
  float d = tw - tg;
  if (slot.loopEnabled != 0) {
    const float ls = slot.points[slot.loopStartPoint].pointTime;
    const float le = slot.points[slot.loopEndPoint].pointTime;
    const float len = le - ls;
    const float th = lane.points[h].pointTime;
    if (h > g) {
      // Released: the curve leaves the loop where it was at the release.
      const double r = FloorModD(static_cast<double>(th - tg - le), static_cast<double>(len));
      d = static_cast<float>(static_cast<double>(tw - th + le) - (static_cast<double>(len) - r));
    } else if (d >= le) {
      d = static_cast<float>(static_cast<double>(ls) + FloorModD(static_cast<double>(d - le), static_cast<double>(len)));
    }
  }
  return d;
}

[[gnu::always_inline]] inline float SlotCurveAt(const AudioState& audio, const ModSlot& slot, float x, SlotCursor& cursor) {
  const int32_t count = slot.pointCount;
  if (count <= 0) return 0.0f;
  const float d = slot.noteRelative != 0 ? NoteRelativeTime(audio, slot, x, cursor) : x;
  const int32_t seg = SegmentSearch(slot, d, &cursor.segment);
  const CurvePoint* p = slot.points;
  if (p[0].pointTime > d) return p[0].pointValue;
  if (seg + 1 >= count) return p[seg].pointValue;
  const float t0 = p[seg].pointTime, t1 = p[seg + 1].pointTime;
  // Two points at one time: the curve jumps to the later one.
  if (t1 == t0) return p[seg + 1].pointValue;
  const float f = (d - t0) / (t1 - t0);
  return Lerp(p[seg].pointValue, p[seg + 1].pointValue, f);
}

// SlotCurveAt for a slot with points and without a sustain loop, with what
// its value depended on: which case gave it, the segment and the note's start.
struct CurveAt {
  float value;
  float noteStart;
  int32_t seg;
  uint8_t kind;  // 0 before the first point, 1 after the last, 2 a jump, 3 between two points
  bool SameCase(const CurveAt& o) const {
    return kind == o.kind && seg == o.seg && std::bit_cast<uint32_t>(noteStart) == std::bit_cast<uint32_t>(o.noteStart);
  }
};
template <bool kNoteRelative>
[[gnu::always_inline]] inline CurveAt SlotCurveCase(const AudioState& audio, const ModSlot& slot, float x,
                                                    SlotCursor& cursor) {
  CurveAt r{0.0f, 0.0f, 0, 0};
  const float d = kNoteRelative ? NoteRelativeTime(audio, slot, x, cursor, &r.noteStart) : x;
  const int32_t seg = SegmentSearch(slot, d, &cursor.segment);
  r.seg = seg;
  const CurvePoint* p = slot.points;
  if (p[0].pointTime > d) return r.value = p[0].pointValue, r.kind = 0, r;
  if (seg + 1 >= slot.pointCount) return r.value = p[seg].pointValue, r.kind = 1, r;
  const float t0 = p[seg].pointTime, t1 = p[seg + 1].pointTime;
  if (t1 == t0) return r.value = p[seg + 1].pointValue, r.kind = 2, r;
  r.kind = 3;
  r.value = Lerp(p[seg].pointValue, p[seg + 1].pointValue, (d - t0) / (t1 - t0));
  return r;
}

// Samples from .. to (inclusive) of a block into out, span samples at a time:
// the first and last of a span are evaluated in full; when both took the same
// case (segment, note start) so did the samples between them, since the time
// within the repeat, the note scan and the segment never go back as x rises,
// and those take the case's formula directly (the same operations as in full),
// in a loop the compiler vectorises. Spans whose ends differ are done again in
// eighths of their length, the last ones sample by sample. Needs the repeat
// held over the block for a note-relative slot.
template <bool kNoteRelative>
void SlotCurveSpans(const AudioState& audio, const ModSlot& slot, float x0, SlotCursor& cursor, int32_t from,
                    int32_t to, int32_t span, float* out) {
  const float length = static_cast<float>(audio.music.patternLength);
  const CurvePoint* p = slot.points;
  int32_t j = from;
  while (j <= to) {
    const CurveAt a = SlotCurveCase<kNoteRelative>(audio, slot, x0 + static_cast<float>(j), cursor);
    out[j] = a.value;
    const int32_t last = j + span - 1 < to ? j + span - 1 : to;
    if (last == j) {
      ++j;
      continue;
    }
    const SlotCursor atFirst = cursor;
    const CurveAt b = SlotCurveCase<kNoteRelative>(audio, slot, x0 + static_cast<float>(last), cursor);
    if (!a.SameCase(b)) {
      // The cursor has moved on to the last sample; the earlier ones resume
      // from where the first one left it (every time between lies later).
      cursor = atFirst;
      if (span > 8) {
        if (last - 1 >= j + 1) SlotCurveSpans<kNoteRelative>(audio, slot, x0, cursor, j + 1, last - 1, span / 8, out);
      } else {
        for (int32_t m = j + 1; m < last; ++m)
          out[m] = SlotCurveCase<kNoteRelative>(audio, slot, x0 + static_cast<float>(m), cursor).value;
      }
    } else if (a.kind != 3) {
      FillSpan(out, j + 1, last, a.value);
    } else {
      const float t0 = p[a.seg].pointTime, t1 = p[a.seg + 1].pointTime;
      const float va = p[a.seg].pointValue, vb = p[a.seg + 1].pointValue;
      const float shift = kNoteRelative ? cursor.repeat * length : 0.0f;
      const float noteStart = a.noteStart;
      for (int32_t m = j + 1; m < last; ++m) {
        const float x = x0 + static_cast<float>(m);
        const float d = kNoteRelative ? (x - shift) - noteStart : x;
        out[m] = Lerp(va, vb, (d - t0) / (t1 - t0));
      }
    }
    out[last] = b.value;
    j = last + 1;
  }
}

}  // namespace curve_detail

// The curve of slot 0 .. 31 at time x0 + j into out[j] for the samples j of a
// block whose row tag (tags[j]) matches tagFilter (every sample when 0); with
// a filter, take[j] tells which samples were written.
void SlotCurveBlock(const AudioState& audio, int32_t slotIndex, float x0, const float* tags, uint8_t tagFilter,
                    float* out, bool* take);

// True when the curve of slot 0 .. 31 has one value (set in value) at every
// time x0 + j of a block: its times lie past every point and stay in one
// pattern repeat with no note starting. A quick test, not an exact one:
// false only means the samples must be evaluated one by one.
bool SlotCurveConstantOverBlock(const AudioState& audio, int32_t slot, float x0, float& value);

// Any slot: 0 .. 31 their curves, 32 the note lane with its row data.
CurveSample EvaluateCurve(const AudioState& audio, int32_t slot, float x);

}  // namespace fx
