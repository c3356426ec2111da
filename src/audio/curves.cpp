#include "audio/curves.h"

#include <cmath>

namespace fx {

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

float EvaluateSlotCurve(const AudioState& audio, int32_t slotIndex, float x, SlotCursor& cursor) {
  return curve_detail::SlotCurveAt(audio, audio.Slot(slotIndex), x, cursor);
}

CurveSample EvaluateCurve(const AudioState& audio, int32_t slot, float x) {
  if (slot == kNoteSlot) return EvaluateNoteLane(audio.Slot(kNoteSlot), audio.music.patternLength, x);
  SlotCursor cursor = MakeSlotCursor(audio, slot);
  CurveSample out;
  out.value = EvaluateSlotCurve(audio, slot, x, cursor);
  return out;
}

}  // namespace fx
