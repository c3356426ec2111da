// The sound devices of a track: oscillator, waveshapers, filter, delays, and
// the master mix that ends the music section.
#pragma once

#include <cstdint>

#include "audio/audio_state.h"
#include "audio/dsp.h"
#include "audio/modulation.h"
#include "audio/shape.h"
#include "audio/shape_memo.h"

namespace fx {

struct AudioContext;

// One waveform value at phase K (waveform bytes 0 .. 4; others give 0).
float OscillatorWave(uint8_t waveform, float K, float M, float Nh, float La, float h, NoiseGenerator& noise);

// Each device as a plain state record and a block function. The handler loads
// the record from its command, binds the parameters of the block, runs the
// block function (which touches nothing but the record and its buffers) and
// writes the record's state back into the command.

// The oscillator's state: its two phases and the noise generator, with the
// settings its loop reads.
struct OscillatorState {
  double phase = 0.0;
  double vibratoPhase = 0.0;
  NoiseGenerator noise;
  uint8_t outputOp = 0;
  uint8_t waveform = 0;
  float keyTrackAmount = 0.0f;
  float keyTrackStart = 0.0f;
  int64_t restartAt = -1;  // the sample of the block where the pattern starts
  bool restarted = false;  // set when the block passed restartAt
};
struct OscillatorParams {
  const Param& offset;
  const Param& shape;
  const Param& note;
  const Param& tune;
  const Param& vibratoRate;
  const Param& vibratoDepth;
  const Param& frequency;
  const Param& colour;
  const Param& volume;
};
// Combines the oscillator's output into both channels of the stereo block.
void ProcessOscillatorBlock(OscillatorState& s, const OscillatorParams& p, int16_t* block, int32_t frames);

void OscillatorCommand(AudioContext& engine);
// The shaping devices keep nothing in their commands: their record is their
// settings and, while their parameters hold still for the block, the memo of
// outputs by input that those parameters key (null otherwise).
struct ShaperState {
  uint8_t curve = 0;
  ShapeMemo* memo = nullptr;
};
struct ShaperParams {
  const Param& gain;
  const Param& level;
};
// Shapes the stereo block in place.
void ProcessShaperBlock(const ShaperState& s, const ShaperParams& p, int16_t* block, int32_t frames);

struct SaturatorState {
  ShapeMemo* memo = nullptr;
};
struct SaturatorParams {
  const Param& drive;
  const Param& bias;
  const Param& exponent;
  const Param& level;
  const Param& mix;
};
// Saturates the stereo block in place.
void ProcessSaturatorBlock(const SaturatorState& s, const SaturatorParams& p, int16_t* block, int32_t frames);

void ShaperCommand(AudioContext& engine);
void SaturatorCommand(AudioContext& engine);
// One channel of the filter's recursion: inputs one, two and three samples
// back, outputs (as fed back) one and two samples back.
struct FilterChannel {
  float x1 = 0.0f, x2 = 0.0f, x3 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};
struct FilterState {
  FilterChannel channels[2];  // left, right
  uint8_t response = 0;
  uint8_t shape = 0;
  bool modulated = false;  // coefficients worked out for every sample
};
struct FilterParams {
  const Param& drive;
  const Param& frequency;
  const Param& gain;
  const Param& bandwidth;
  const Param& dry;
};
// Filters the stereo block in place.
void ProcessFilterBlock(FilterState& s, const FilterParams& p, int16_t* block, int32_t frames);

void FilterCommand(AudioContext& engine);
// The delay line's state. Its memory (one second of f32 per channel, stored
// unaligned) is too large to copy for every block: the record holds views of it.
struct DelayLineState {
  static constexpr int64_t kFrames = 44100;
  uint8_t* memoryLeft = nullptr;
  uint8_t* memoryRight = nullptr;
  int64_t writePosition = 0;
  double sweepCounter = 0.0;  // blocks since the pattern started
  NoiseGenerator noise;
  float rowsDelay = 0.0f;  // the tempo-synchronised part of the delay, in samples
  int64_t restartAt = -1;  // the sample of the block where the pattern starts
};
struct DelayLineParams {
  const Param& delay;
  const Param& feedback;
  const Param& jitter;
  const Param& sweepDepth;
  const Param& sweepRate;
  const Param& spread;
};
// Feeds the stereo block into the memory and replaces it with the delayed sound.
void ProcessDelayLineBlock(DelayLineState& s, const DelayLineParams& p, int16_t* block, int32_t frames);

void DelayLineCommand(AudioContext& engine);
// The multi-tap's state: the previous block, which its taps reach back into.
struct MultiTapState {
  int16_t historyLeft[735];
  int16_t historyRight[735];
};
struct MultiTapParams {
  const Param& taps;
  const Param& spread;
  const Param& gain;
};
// Replaces the stereo block by the average of its taps and keeps it as the
// history of the next block. The history is one whole block: frames is 735.
void ProcessMultiTapBlock(MultiTapState& s, const MultiTapParams& p, int16_t* block, int32_t frames);

void MultiTapCommand(AudioContext& engine);
// The master mix's record: its gain and the block's place in the song, and
// the sums of the mixed block it leaves for the audio data.
struct MasterMixState {
  float gain = 1.0f;
  int64_t first = 0;  // the song's sample at the start of the block
  float sumLeft = 0.0f;
  float sumRight = 0.0f;
};
// Pans and sums the blocks of tracks 0 .. count - 1 into the stereo block out
// (none: the sums and peaks only) and sets each track's peaks.
void ProcessMasterMixBlock(MasterMixState& s, TrackEntry* tracks, const int16_t* const* blocks, int32_t count,
                           int16_t* out, int32_t frames);

void MasterMixCommand(AudioContext& engine);

}  // namespace fx
