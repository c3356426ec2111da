/*
 * Evaluates the modulation slot curves for the devices. MakeSlotCursor starts a cursor that
 * EvaluateSlotCurve and SlotCurveBlock carry across rising times. SlotCurveBlock takes the
 * span-based path when there is no tag filter and no sustain loop, and otherwise evaluates sample
 * by sample. SlotCurveConstantOverBlock is a cheap block-wide test, and EvaluateCurve sends slot
 * 32 to the note lane.
 */
#include "audio/curves.h"

#include <cmath>

namespace fx {

SlotCursor MakeSlotCursor(const AudioState& audio, int32_t slot) {
  SlotCursor c;
  if (audio.Slot(slot).noteRelative != 0) {
    const ModSlot& lane = audio.Slot(kNoteSlot);
    // Scans from the end for the lane's last retriggering point; with none it stays -1, and
    // NoteRelativeTime then measures time within the repeat.
    for (int32_t p = lane.pointCount - 1; p >= 0; --p) {
      if (lane.points[p].retrigger != 0) {
        c.laneLastRetrigger = p;
        break;
      }
    }
  }
  return c;
}

float EvaluateSlotCurve(const AudioState& audio, int32_t slotIndex, float x, SlotCursor& cursor) {
  return curve_detail::SlotCurveAt(audio, audio.Slot(slotIndex), x, cursor);
}

void SlotCurveBlock(const AudioState& audio, int32_t slotIndex, float x0, const float* tags, uint8_t tagFilter,
                    float* out, bool* take) {
  const ModSlot& slot = audio.Slot(slotIndex);
  SlotCursor cursor = MakeSlotCursor(audio, slotIndex);
  if (slot.noteRelative != 0)
    cursor.repeatHeld = RepeatOverBlock(x0, x0 + static_cast<float>(kBlockFrames - 1),
                                        static_cast<float>(audio.music.patternLength), cursor.repeat);
  // Spans start at 512 samples and split into eighths (64, then 8, then single samples) wherever
  // their ends differ.
  if (tagFilter == 0 && slot.loopEnabled == 0 && slot.pointCount > 0) {
    // The whole block as one span first: within a segment it is one formula.
    if (slot.noteRelative == 0)
      return curve_detail::SlotCurveSpans<false>(audio, slot, x0, cursor, 0, kBlockFrames - 1, 512, out);
    if (cursor.repeatHeld)
      return curve_detail::SlotCurveSpans<true>(audio, slot, x0, cursor, 0, kBlockFrames - 1, 512, out);
  }
  for (int32_t j = 0; j < kBlockFrames; ++j) {
    if (tagFilter != 0) {
      // The tag is truncated and its low byte compared: a tag of 261.0 matches filter 5.
      take[j] = static_cast<uint8_t>(TruncToInt(tags[j])) == tagFilter;
      if (!take[j]) continue;
    }
    out[j] = curve_detail::SlotCurveAt(audio, slot, x0 + static_cast<float>(j), cursor);
  }
}

bool SlotCurveConstantOverBlock(const AudioState& audio, int32_t slotIndex, float x0, float& value) {
  const ModSlot& slot = audio.Slot(slotIndex);
  const int32_t count = slot.pointCount;
  if (count <= 0) {
    value = 0.0f;
    return true;
  }
  if (slot.noteRelative != 0 && slot.loopEnabled != 0) return false;
  float latest = slot.points[0].pointTime;
  for (int32_t k = 1; k < count; ++k) latest = MaxF(slot.points[k].pointTime, latest);
  const float xLast = x0 + static_cast<float>(kBlockFrames - 1);
  // Times rise through the block; past every point the curve holds its last value.
  float d = x0;
  if (slot.noteRelative != 0) {
    // The note-relative time rises with x while the repeat and the scanned note
    // stay the same over the block.
    const ModSlot& lane = audio.Slot(kNoteSlot);
    const float length = static_cast<float>(audio.music.patternLength);
    // Fails when the length is not positive or the block crosses a repeat: with length 1000 and x0
    // 900, xLast is 1634 and the floors are 0 and 1.
    if (!(length > 0.0f) || !(FloorF(x0 / length) == FloorF(xLast / length))) return false;
    SlotCursor cursor = MakeSlotCursor(audio, slotIndex);
    d = curve_detail::NoteRelativeTime(audio, slot, x0, cursor);
    if (cursor.scanned < lane.pointCount && !(FloorModF(xLast, length) < lane.points[cursor.scanned].pointTime))
      return false;
  }
  // Only strictly past the latest point; a NaN time also fails here.
  if (!(d > latest)) return false;
  value = slot.points[count - 1].pointValue;
  return true;
}

CurveSample EvaluateCurve(const AudioState& audio, int32_t slot, float x) {
  if (slot == kNoteSlot) return EvaluateNoteLane(audio.Slot(kNoteSlot), audio.music.patternLength, x);
  SlotCursor cursor = MakeSlotCursor(audio, slot);
  CurveSample out;
  out.value = EvaluateSlotCurve(audio, slot, x, cursor);
  return out;
}

}  // namespace fx
