#include "audio/curves.h"

#include <cmath>

namespace fx {

int32_t SegmentSearch(const ModSlot& slot, float d, SearchHint* hint) {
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

CurveSample EvaluateNoteLane(const ModSlot& lane, double patternLength, float x, SearchHint* hint) {
  CurveSample out;
  const int32_t count = lane.pointCount;
  if (count <= 0) return out;
  const float d = FloorModF(x, static_cast<float>(patternLength));
  const int32_t seg = SegmentSearch(lane, d, hint);
  const int32_t next = static_cast<int32_t>(FloorMod(seg + 1, count));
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

SlotCursor MakeSlotCursor(const AudioState& audio, int32_t slot) {
  SlotCursor c;
  if (audio.Slot(slot).noteRelative != 0) {
    const ModSlot& lane = audio.Slot(kNoteSlot);
    for (int32_t p = 0; p < lane.pointCount; ++p)
      if (lane.points[p].retrigger != 0) c.laneLastRetrigger = p;
  }
  return c;
}

namespace {

// Time since the note that started most recently at time x of the pattern
// repeat, with the sustain loop applied.
[[gnu::always_inline]] inline float NoteRelativeTime(const AudioState& audio, const ModSlot& slot, float x, SlotCursor& c) {
  const ModSlot& lane = audio.Slot(kNoteSlot);
  const float length = static_cast<float>(audio.music.patternLength);
  const float tw = FloorModF(x, length);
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

}  // namespace

float EvaluateSlotCurve(const AudioState& audio, int32_t slotIndex, float x, SlotCursor& cursor) {
  return SlotCurveAt(audio, audio.Slot(slotIndex), x, cursor);
}

void EvaluateSlotCurveBlock(const AudioState& audio, int32_t slotIndex, float x0, const float* tags, uint8_t tagFilter,
                            float* __restrict out) {
  const ModSlot& slot = audio.Slot(slotIndex);
  SlotCursor cursor = MakeSlotCursor(audio, slotIndex);
  for (int32_t j = 0; j < kBlockFrames; ++j) {
    if (tagFilter != 0 && static_cast<uint8_t>(TruncToInt(tags[j])) != tagFilter) continue;
    out[j] = SlotCurveAt(audio, slot, x0 + static_cast<float>(j), cursor);
  }
}

CurveSample EvaluateCurve(const AudioState& audio, int32_t slot, float x) {
  if (slot == kNoteSlot) return EvaluateNoteLane(audio.Slot(kNoteSlot), audio.music.patternLength, x);
  SlotCursor cursor = MakeSlotCursor(audio, slot);
  CurveSample out;
  out.value = EvaluateSlotCurve(audio, slot, x, cursor);
  return out;
}

}  // namespace fx
