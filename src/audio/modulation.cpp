/*
 * Runs the modulation bus that devices read their parameters through. Each slot pairs a flag and a
 * read operator with a float lane of one block. Envelope and mod-source commands fill a lane and
 * mark its slot active. ReadParam and Param combine a parameter's base value with that lane.
 * DeviceBlock sets the order for every device: clear all slot flags, run the device's modulation
 * children so that only their slots are active, pass the gate, then take the block to work on.
 * That block is the current track's buffer or, after the master mix, the current frame of the
 * PcmBuffer, which also advances pcmWrittenBytes.
 */
#include "audio/modulation.h"

#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "audio/curves.h"
#include "numeric/exp2.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "audio/audio_context.h"
#include "program/schema.h"

namespace fx {

// Both the base and the lane value are divided by scale before combining: base 200, scale 100 and
// an add lane value of 50 give 2 + 0.5 = 2.5.
float ReadParam(const AudioState& audio, int32_t k, int32_t i, float base, float scale) {
  const float inv = 1.0f / scale;
  const float x = base * inv;
  const ModSlot& slot = audio.Slot(k);
  if (slot.active != 0) return Combine(slot.readOp, x, audio.Lane(k)[i] * inv);
  return x;
}

Param::Param(const AudioState& audio, int32_t k, float base, float scale) {
  inv = 1.0f / scale;
  x = base * inv;
  const ModSlot& slot = audio.Slot(k);
  active = slot.active != 0;
  op = slot.readOp;
  lane = audio.Lane(k);
  const float a = x, s = inv;
  const float* b = lane;
  float* v = values;
  // Combine(op, a, b[i] * s) for every sample, one loop per operator.
  if (!active) {
    v[0] = a;
    return;
  }
  // With mask -1, operator[] reads data[i]; an inactive parameter keeps mask 0, so every index
  // reads values[0].
  mask = -1;
  switch (op) {
    case kCombineReplace:
      // The lane is read in place. The copy operator keeps data on the lane, because data is not
      // values here.
      if (s == 1.0f) {
        data = b;
        break;
      }
      for (int32_t i = 0; i < kBlockFrames; ++i) v[i] = b[i] * s;
      break;
    case kCombineAdd:
      for (int32_t i = 0; i < kBlockFrames; ++i) v[i] = a + b[i] * s;
      break;
    case kCombineSubtract:
      for (int32_t i = 0; i < kBlockFrames; ++i) v[i] = a - b[i] * s;
      break;
    case kCombineMultiply:
      for (int32_t i = 0; i < kBlockFrames; ++i) v[i] = a * (b[i] * s);
      break;
    case kCombineDivide:
      for (int32_t i = 0; i < kBlockFrames; ++i) v[i] = a / (b[i] * s);
      break;
    default:
      for (int32_t i = 0; i < kBlockFrames; ++i) v[i] = a;
      break;
  }
}

void ClearSlotFlags(AudioState& audio) {
  for (int32_t k = 0; k < kParamSlots; ++k) audio.Slot(k).active = 0;
}

void ResetSlots(AudioState& audio) {
  for (int32_t k = 0; k < kParamSlots; ++k) {
    audio.Slot(k).pointCount = 0;
    audio.Slot(k).active = 0;
  }
}

bool DeviceGate(const AudioContext& engine) {
  const int32_t track = engine.audio.music.currentTrack;
  return track >= 0 && track < kTrackTableEntries && engine.timeline.audioFrame >= 0 &&
         engine.audio.trackTable[track].started != 0;
}

int16_t* TrackBlock(AudioState& audio, int32_t track) {
  if (track < 0 || track >= kTrackTableEntries) return nullptr;
  // Entry kMasterTrack is the start of the PcmBuffer, so handing it out counts one block of stereo
  // 16-bit samples (4 bytes a frame) as written; max never moves the mark back.
  if (track == kMasterTrack) audio.pcmWrittenBytes = std::max<int64_t>(audio.pcmWrittenBytes, kBlockFrames * 4);
  return audio.trackBuffers[track];
}

int16_t* PcmFrame(AudioState& audio, int32_t audioFrame) {
  if (audioFrame < 0 || audioFrame >= kPcmAudioFrames) return nullptr;
  // first is an int16 index: with 735 frames, audio frame 3 starts at 4410 and marks (4410 + 1470)
  // * 2 = 11760 bytes written.
  const int64_t first = static_cast<int64_t>(audioFrame) * kBlockFrames * 2;
  audio.pcmWrittenBytes = std::max<int64_t>(audio.pcmWrittenBytes, (first + kBlockFrames * 2) * 2);
  return audio.pcmBuffer.get() + first;
}

int16_t* DeviceTarget(AudioContext& engine) {
  AudioState& audio = engine.audio;
  // postMix is set by the master mix, so every device after it works on the mixed PcmBuffer, not
  // on a track.
  if (audio.music.postMix != 0) return PcmFrame(audio, engine.timeline.audioFrame);
  return TrackBlock(audio, audio.music.currentTrack);
}

namespace {

// What decides whether the device runs at all.
bool EntryOpens(const AudioContext& engine, const DeviceEntry& entry) {
  // A bypassed or pattern-less device skips its children too, so their slots stay as they were.
  if (entry.needsPattern && engine.audio.music.currentPattern == nullptr) return false;
  if (entry.hasBypass && Read(engine.interp.cursor, entry.bypass) != 0) return false;
  return !entry.gateBeforeChildren || DeviceGate(engine);
}

}  // namespace

DeviceBlock::DeviceBlock(AudioContext& engine, const DeviceEntry& entry)
    : open_(EntryOpens(engine, entry)) {
  if (!open_) return;
  AudioState& audio = engine.audio;
  // Flags are cleared before the children run, so a slot left active by an earlier device cannot
  // leak into this one's parameters.
  ClearSlotFlags(audio);
  RunChildren(engine);
  // Here the children have already run and advanced their envelopes; a closed gate only leaves
  // block null.
  if (!entry.gateBeforeChildren && !DeviceGate(engine)) return;
  block = entry.trackBlock ? TrackBlock(audio, audio.music.currentTrack) : DeviceTarget(engine);
}

void EnvelopeCommand(AudioContext& engine) {
  AudioState& audio = engine.audio;
  MusicState& music = audio.music;
  uint8_t* q = engine.interp.cursor;
  const int32_t track = music.currentTrack;
  if (track < 0 || track >= kTrackTableEntries || audio.trackTable[track].started == 0) return;
  const uint8_t s = Read(q, cmd::Envelope::slot);
  if (s >= kParamSlots) return;  // rejected at load
  const IeeeArithmetic ieee;

  ModSlot& slot = audio.Slot(s);
  slot.readOp = Read(q, cmd::Envelope::readOp);
  slot.active = 1;
  slot.writeOp = Read(q, cmd::Envelope::writeOp);
  slot.loopEnabled = Read(q, cmd::Envelope::loopOn);
  slot.noteRelative = Read(q, cmd::Envelope::noteRelative);
  slot.loopStartPoint = Read(q, cmd::Envelope::loopStart);
  slot.loopEndPoint = Read(q, cmd::Envelope::loopEnd);

  slot.points[0].pointTime = static_cast<float>(Read(q, cmd::Envelope::time));
  slot.points[0].pointValue = static_cast<float>(Read(q, cmd::Envelope::value));
  int32_t count = 1;
  // Extra points follow as separate EnvelopePoint commands right after this one; count already
  // includes the point held in the Envelope command, and reading stops at the first other command
  // or at kMaxCurvePoints.
  const uint8_t* p = q + engine.commands[kEnvelope].size;
  const int32_t pointSize = engine.commands[kEnvelopePoint].size;
  for (; *p == kEnvelopePoint && count < kMaxCurvePoints; p += pointSize, ++count) {
    slot.points[count].pointTime = static_cast<float>(Read(p, cmd::EnvelopePoint::time));
    slot.points[count].pointValue = static_cast<float>(Read(p, cmd::EnvelopePoint::value));
  }
  slot.pointCount = count;

  if (music.currentPattern == nullptr) return;
  // noteRelative multiplies the pattern start: frame 10 of 735 samples is 7350, and with pattern
  // start 7000 and noteRelative 1 the curve is read from 350.
  const int64_t origin = static_cast<int64_t>(kBlockFrames) * engine.timeline.audioFrame -
                         static_cast<int64_t>(Read(q, cmd::Envelope::noteRelative)) * Read(music.currentPattern, cmd::Pattern::start);
  const float x0 = static_cast<float>(origin);
  const uint8_t tagFilter = Read(q, cmd::Envelope::tagFilter);
  EnvelopeState state{.smoothing = Read(q, cmd::Envelope::smoothing), .writeOp = slot.writeOp};
  EnvelopeCurve curve;
  float values[kBlockFrames];
  bool take[kBlockFrames];
  // Only an unfiltered curve that is constant over the block takes the held path; a tag filter
  // always needs per-sample values and the take flags.
  if (!(tagFilter == 0 && SlotCurveConstantOverBlock(audio, s, x0, curve.heldValue))) {
    SlotCurveBlock(audio, s, x0, audio.Lane(kRowTagLane), tagFilter, values, take);
    curve.values = values;
    curve.take = tagFilter != 0 ? take : nullptr;
  } else {
    curve.held = true;
  }
  ProcessEnvelopeBlock(state, curve, audio.Lane(s), kBlockFrames);
  // The smoothed value is written back into the command bytes, so the next block continues from
  // it.
  Write(q, cmd::Envelope::smoothing, state.smoothing);
}

void ProcessEnvelopeBlock(EnvelopeState& s, const EnvelopeCurve& curve, float* lane, int32_t frames) {
  float state = s.smoothing;
  WithCombine(s.writeOp, [&]<uint8_t kOp>() {
    if (curve.held) {
      // The smoothing runs until it stops changing (to the bit); from there the
      // state is what every further step would give.
      const float held = curve.heldValue;
      int32_t j = 0;
      for (; j < frames; ++j) {
        const float next = Lerp(state, held, 0.01f);
        // Once a step no longer changes the bits of state, no later step will either, so the rest
        // of the block takes that state without further Lerp calls.
        if (std::bit_cast<uint32_t>(next) == std::bit_cast<uint32_t>(state)) break;
        state = next;
        lane[j] = CombineOf<kOp>(lane[j], state);
      }
      for (; j < frames; ++j) lane[j] = CombineOf<kOp>(lane[j], state);
    } else if (curve.take == nullptr) {
      // Lerp(state, v, 0.01f) is 0.99f * state + 0.01f * v: the products of the
      // curve come first, side by side, so that the recursion is one multiply
      // and one add per sample; the lane takes the states afterwards.
      float step[kBlockFrames];
      // The recursion below overwrites step in place, turning each curve product into the smoothed
      // state of its sample.
      for (int32_t j = 0; j < frames; ++j) step[j] = 0.01f * curve.values[j];
      constexpr float kKeep = 1.0f - 0.01f;
      int32_t j = 0;
      for (; j + 4 <= frames; j += 4) {
        state = kKeep * state + step[j];
        step[j] = state;
        state = kKeep * state + step[j + 1];
        step[j + 1] = state;
        state = kKeep * state + step[j + 2];
        step[j + 2] = state;
        state = kKeep * state + step[j + 3];
        step[j + 3] = state;
      }
      for (; j < frames; ++j) {
        state = kKeep * state + step[j];
        step[j] = state;
      }
      for (int32_t j = 0; j < frames; ++j) lane[j] = CombineOf<kOp>(lane[j], step[j]);
    } else {
      for (int32_t j = 0; j < frames; ++j) {
        // Samples the tag filter rejects leave both the lane and the smoothed state untouched.
        if (!curve.take[j]) continue;
        state = Lerp(state, curve.values[j], 0.01f);
        lane[j] = CombineOf<kOp>(lane[j], state);
      }
    }
  });
  s.smoothing = state;
}

void ModSourceCommand(AudioContext& engine) {
  AudioState& audio = engine.audio;
  const uint8_t* q = engine.interp.cursor;
  const uint8_t mode = Read(q, cmd::ModSource::mode);
  const uint8_t source = Read(q, cmd::ModSource::source);
  const uint8_t s = Read(q, cmd::ModSource::slot);
  if (s >= kParamSlots) return;  // rejected at load
  const IeeeArithmetic ieee;
  const float amount = static_cast<float>(Read(q, cmd::ModSource::amount));
  const float offset = static_cast<float>(Read(q, cmd::ModSource::offset));
  float* lane = audio.Lane(s);
  switch (mode) {
    // Mode 0 follows the left channel of a track's block; 32767 times the scale gives about
    // amount, and offset is added afterwards.
    case 0:
      if (source < kTrackTableEntries) {
        const int16_t* block = audio.trackBuffers[source];
        const float scale = amount * 3.0518509e-5f;
        for (int32_t i = 0; i < kBlockFrames; ++i) lane[i] = static_cast<float>(block[2 * i]) * scale + offset;
      }
      break;
    case 1:
      // Source 0 .. 4 picks one of the five row parameter lanes, and a value of 255 maps to
      // amount.
      if (source <= 4) {
        const float* from = audio.Lane(kRowParamLane + source);
        const float scale = amount / 255.0f;
        for (int32_t i = 0; i < kBlockFrames; ++i) lane[i] = from[i] * scale + offset;
      }
      break;
    case 2:
    case 3: {
      // The period in samples of the note: 2,696.984 = 44,100 / 16.351599.
      const float* notes = audio.Lane(kNoteLane);
      const float spread = 1.0f + amount / 255.0f;
      // The note holds still between glides: equal notes give equal periods.
      float lastNote = std::numeric_limits<float>::quiet_NaN(), period = 0.0f;
      for (int32_t i = 0; i < kBlockFrames; ++i) {
        // Four samples at a time while the note holds still.
        const __m128 held = _mm_set1_ps(lastNote);
        // All four notes must equal lastNote for the group to copy the period; one differing note
        // drops to the single-sample path below.
        for (; i + 4 <= kBlockFrames && _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(notes + i), held)) == 0xF; i += 4)
          _mm_storeu_ps(lane + i, _mm_set1_ps(period));
        if (i == kBlockFrames) break;
        if (!(notes[i] == lastNote)) {
          lastNote = notes[i];
          // Note 0 gives 2696.984 samples and note 12 halves it to 1348.492, before spread and
          // offset.
          period = offset + 2696.984f / numeric::Exp2Inline(notes[i] / 12.0f) * spread;
        }
        lane[i] = period;
      }
      break;
    }
    default:
      break;
  }
  // The slot is marked active even for an unknown mode or source, with the lane then left as it
  // was.
  audio.Slot(s).active = 1;
  audio.Slot(s).readOp = Read(q, cmd::ModSource::readOp);
}

}  // namespace fx
