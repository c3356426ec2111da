// A song shaped like the carried project's music: tempo 160, nine tracks
// ("kick", "snare", "hat", "hat", "crash", "bass4", three "guitar"), 28 patterns
// with 1,708 rows over 205 seconds, 9 oscillators, 33 envelopes with 115
// points, 10 modulation sources, 19 filters (some modulated), 17 delay lines,
// 5 multi-taps, 7 shapers (one after the mix), 6 saturators, one master mix.
#pragma once

#include <cstdint>
#include <vector>

namespace fx::bench {

struct SongShape {
  // Every pattern plays its first note only, then rests: envelopes fall to
  // zero and delays and filters ring down (a decaying tail).
  bool firstNoteOnly = false;
  // Every parameter that a device reads through a slot is modulated, on song
  // time, by an envelope that adds a slow ramp: values change every sample
  // (the worst case for anything worked out once while values hold).
  bool everySlotModulated = false;
};

std::vector<uint8_t> ShowShapedSong(const SongShape& shape = {});

}  // namespace fx::bench
