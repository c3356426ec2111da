// The sequencer: tempo, mixer tracks, the pattern playing on each track and the
// note lane built from its rows for the current block.
#pragma once

#include <cstdint>
#include <limits>

namespace fx {

struct AudioContext;

constexpr int64_t kNoNoteRow = std::numeric_limits<int64_t>::max();

// The first row at or after the playback start position whose note is neither
// empty nor a release, counted from row 0 of the first repeat (it may exceed the
// row count); kNoNoteRow when no row holds a note.
int64_t FindFirstNoteRow(const AudioContext& engine, const uint8_t* pattern);
// Fills slot 32 from the rows starting at firstRow and lanes 32 .. 37 for the
// current block.
void BuildNoteLane(AudioContext& engine, const uint8_t* firstRow);

void TempoCommand(AudioContext& engine);
void TrackCommand(AudioContext& engine);
void PatternCommand(AudioContext& engine);

}  // namespace fx
