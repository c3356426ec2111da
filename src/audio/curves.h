// Breakpoint curves of the modulation slots: the segment search shared by every
// curve, the note lane's looping evaluation and the slot curves of envelopes
// with their note-relative time and sustain loop.
#pragma once

#include <cstdint>
#include <limits>

#include "audio/audio_state.h"

namespace fx {

// Where the previous search of a curve ended. A search for a time not below the
// previous one may start there: every point it passed lay below that time.
struct SearchHint {
  float d = std::numeric_limits<float>::quiet_NaN();
  int32_t k = 0;
};

// The smallest index whose pointTime >= d (pointCount when none), minus one,
// at least 0: the segment that contains d.
int32_t SegmentSearch(const ModSlot& slot, float d, SearchHint* hint = nullptr);

struct CurveSample {
  float value = 0.0f;
  float rowParams[4] = {};
  uint8_t rowTag = 0;
};

// The note lane (slot 32) at time x since the pattern start: it repeats every
// pattern length and glides linearly between its points. A lane without points
// gives 0.
CurveSample EvaluateNoteLane(const ModSlot& lane, double patternLength, float x, SearchHint* hint = nullptr);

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
};

SlotCursor MakeSlotCursor(const AudioState& audio, int32_t slot);

// The curve of slot 0 .. 31 at time x (song time, or time since the pattern
// start for a note-relative curve).
float EvaluateSlotCurve(const AudioState& audio, int32_t slot, float x, SlotCursor& cursor);

// The curve of slot 0 .. 31 at times x0 + j of a block into out[j], for the
// samples j whose row tag (tags[j]) matches tagFilter (every sample when 0);
// the others are left as they are.
void EvaluateSlotCurveBlock(const AudioState& audio, int32_t slot, float x0, const float* tags, uint8_t tagFilter,
                            float* out);

// Any slot: 0 .. 31 their curves, 32 the note lane with its row data.
CurveSample EvaluateCurve(const AudioState& audio, int32_t slot, float x);

}  // namespace fx
