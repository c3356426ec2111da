// The modulation bus and the device protocol: parameters read through slots,
// the slot flags, the gate every device passes and the block it works on.
#pragma once

#include <cstdint>

#include "audio/audio_state.h"
#include "audio/dsp.h"
#include "program/fields.h"

namespace fx {

struct AudioContext;

// Parameter k of sample i: base / scale, combined with slot k's block when the
// slot is active.
float ReadParam(const AudioState& audio, int32_t k, int32_t i, float base, float scale);

// One parameter of a device bound for a block: the slot's flags cannot change
// while the device runs its samples, so the block's 735 values are worked out
// once, with the operator chosen outside the loop, and read as plain floats.
// A parameter without modulation holds its one value in values[0], which every
// sample reads (the index masked to 0). A lane that replaces a parameter of
// scale 1 is read in place (the lanes hold still while a device runs, and a
// lane value times 1 is that value: lanes never hold a signalling NaN).
struct Param {
  Param(const AudioState& audio, int32_t k, float base, float scale);
  Param(const Param& other) { *this = other; }
  Param& operator=(const Param& other) {
    if (this == &other) return *this;
    lane = other.lane, inv = other.inv, x = other.x, op = other.op, active = other.active, mask = other.mask;
    for (int32_t i = 0; i < kBlockFrames; ++i) values[i] = other.values[i];
    data = other.data == other.values ? values : other.data;
    return *this;
  }

  const float* lane = nullptr;
  float inv = 1.0f;
  float x = 0.0f;  // base * inv
  uint8_t op = kCombineReplace;
  bool active = false;
  int32_t mask = 0;  // -1 when modulated, 0 otherwise
  float values[kBlockFrames];
  const float* data = values;  // the block's values: values, or the lane read in place

  float operator[](int32_t i) const { return data[i & mask]; }
  // For a parameter whose base changes from sample to sample.
  float With(float base, int32_t i) const {
    const float v = base * inv;
    return active ? Combine(op, v, lane[i] * inv) : v;
  }
};

// The block's values of a bound parameter for loops over arrays: its own when
// modulated, else its one value copied into fill (frames <= kBlockFrames).
inline const float* BlockValues(const Param& p, float* fill, int32_t frames) {
  if (p.active) return p.data;
  const float v = p.values[0];
  for (int32_t i = 0; i < frames; ++i) fill[i] = v;
  return fill;
}

inline Param BindParam(const AudioState& audio, int32_t k, float base, float scale) {
  return Param(audio, k, base, scale);
}
// A field of the device's command, read through the slot and scale of its row.
template <typename V>
inline Param BindParam(const AudioState& audio, const uint8_t* command, Field<V> field) {
  return Param(audio, field.slot, Read(command, field), field.scale);
}

// Clears the active flag of slots 0 .. 31.
void ClearSlotFlags(AudioState& audio);
// Clears active and the point count of slots 0 .. 31 (playback start).
void ResetSlots(AudioState& audio);
// A current track that has started, and an audio frame not before the song.
bool DeviceGate(const AudioContext& engine);

// Track t's block: 735 interleaved stereo frames (entry 31 is the start of the
// PcmBuffer).
int16_t* TrackBlock(AudioState& audio, int32_t track);
// What a device processes: the current track's block, or after the master mix
// the PcmBuffer's frames of the current audio frame. None when that frame lies
// outside the PcmBuffer.
int16_t* DeviceTarget(AudioContext& engine);

// How a music device begins its block. Every device: with a bypass field,
// nothing while it is set; clears the slot flags and runs its own modulation
// children (only they are active then); passes the gate; works on its block.
// The devices that read the pattern (oscillator, delay line) do nothing before
// the first one and take the gate before their children, so that a closed gate
// leaves their envelopes' state alone; the oscillator writes the current
// track's block even after the mix.
struct DeviceEntry {
  bool hasBypass = false;
  Field<uint8_t> bypass{};
  bool needsPattern = false;
  bool gateBeforeChildren = false;
  bool trackBlock = false;  // the current track's block, not the device target
};
constexpr DeviceEntry EffectEntry(Field<uint8_t> bypass) { return {.hasBypass = true, .bypass = bypass}; }

// The one entry of every music device: runs the entry above and, while it
// lives, keeps the arithmetic IEEE for the device's block loop. block is null
// when the device does nothing this frame.
class DeviceBlock {
 public:
  DeviceBlock(AudioContext& engine, const DeviceEntry& entry);
  DeviceBlock(const DeviceBlock&) = delete;
  DeviceBlock& operator=(const DeviceBlock&) = delete;

  int16_t* block = nullptr;

 private:
  bool open_;
  IeeeArithmetic ieee_;
};
// The PcmBuffer's frames of an audio frame, none outside the buffer.
int16_t* PcmFrame(AudioState& audio, int32_t audioFrame);

// The envelope's state: its smoothed value, kept from block to block, and
// how it writes into its slot's lane.
struct EnvelopeState {
  float smoothing = 0.0f;
  uint8_t writeOp = kCombineReplace;
};
// The curve an envelope follows over a block: one value held throughout, or a
// value per sample, taken only where take[j] is set (every sample when take
// is null).
struct EnvelopeCurve {
  bool held = false;
  float heldValue = 0.0f;
  const float* values = nullptr;
  const bool* take = nullptr;
};
// Smooths the curve into the lane.
void ProcessEnvelopeBlock(EnvelopeState& s, const EnvelopeCurve& curve, float* lane, int32_t frames);

void EnvelopeCommand(AudioContext& engine);
void ModSourceCommand(AudioContext& engine);

}  // namespace fx
