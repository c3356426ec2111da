// State of the music engine: the sequencer, the modulation slots and lanes, the
// track table, the audio buffers and the audio data image for the shaders.
#pragma once

#include <cstdint>

#include "audio/dsp.h"
#include "audio/shape_memo.h"
#include "program/limits.h"
#include "program/zeroed_buffer.h"

namespace fx {

namespace platform {
class AudioVoice;
}

constexpr int32_t kSampleRate = 44100;
constexpr int32_t kPcmSeconds = 600;
constexpr int64_t kPcmFrames = int64_t{kPcmSeconds} * kSampleRate;  // 26,460,000 sample frames
constexpr int64_t kPcmBytes = kPcmFrames * 4;                       // 105,840,000
constexpr int32_t kPcmAudioFrames = kPcmSeconds * 60;               // 36,000 audio frames fit
constexpr int32_t kMasterTrack = 31;
constexpr int32_t kTrackTableEntries = 32;
constexpr int64_t kTrackBufferBytes = 176400;
constexpr int32_t kParamSlots = 32;                     // slots 0 .. 31 modulate device parameters
constexpr int32_t kNoteSlot = 32;                       // slot 32 is the note lane
constexpr int32_t kModSlots = 33;
constexpr int32_t kModLanes = 38;
constexpr int32_t kNoteLane = 32;                       // note value, semitones above the base pitch
constexpr int32_t kRowParamLane = 33;                   // lanes 33 .. 36: row parameters 0 .. 3
constexpr int32_t kRowTagLane = 37;
constexpr int32_t kLevelTracks = 8;                     // tracks with a level history for the shaders
constexpr int32_t kLevelHistory = 100;

struct CurvePoint {
  float pointTime;
  float pointValue;
  uint8_t retrigger;
  uint8_t release;
  float rowParams[4];
  int32_t rowTag;
};

// A curve with its evaluation settings; all-zero bytes are its initial state.
struct ModSlot {
  CurvePoint points[kMaxCurvePoints];
  int32_t pointCount;
  int32_t loopStartPoint;
  int32_t loopEndPoint;
  uint8_t noteRelative;
  uint8_t loopEnabled;
  uint8_t active;
  uint8_t readOp;
  uint8_t writeOp;
};

struct MusicState {
  int16_t tempo = 0;
  int32_t currentTrack = -1;
  int32_t trackCount = 0;
  uint8_t postMix = 0;
  uint8_t firstPatternSeen = 0;
  const uint8_t* currentPattern = nullptr;
  float patternRate = 0.0f;     // rows per minute
  double patternLength = 0.0;   // samples in one repeat
};

struct TrackEntry {
  uint8_t solo = 0;
  int8_t pan = 0;
  uint8_t volume = 0;           // after mute and solo
  uint8_t started = 0;
  double patternEnd = 0.0;
  float peakLeft = 0.0f;        // largest contribution to each side in the current block
  float peakRight = 0.0f;
};

// The CPU image of the shaders' b10 buffer: float4 wave[735]; float4 vol[8][100];
// then 16 zero bytes that make it as wide as the buffer.
struct AudioWave {
  float wave[kBlockFrames][4];
  float vol[kLevelTracks][kLevelHistory][4];
  float padding[4];
};
static_assert(sizeof(AudioWave) == ConstantBufferSize(kAudioWaveBytes), "the b10 image is 24,576 bytes");

struct AudioState {
  AudioState();

  MusicState music;
  TrackEntry trackTable[kTrackTableEntries];
  ZeroedBuffer<ModSlot> slots;         // kModSlots
  ZeroedBuffer<float> modBlocks;       // kModLanes lanes of kBlockFrames
  ZeroedBuffer<int16_t> pcmBuffer;     // kPcmFrames interleaved stereo frames
  ZeroedBuffer<int16_t> trackStorage[kMixerTracks];
  int16_t* trackBuffers[kTrackTableEntries];  // 0 .. 30 the tracks, 31 the PcmBuffer
  ZeroedBuffer<AudioWave> audioWave;
  NoiseGenerator noise;
  ShapeMemos shapeMemos;  // outputs of steady Shapers and Saturators
  int16_t playbackStartFrame = 0;

  platform::AudioVoice* voice = nullptr;  // not owned; none plays nothing
  int64_t pcmWrittenBytes = 0;  // bytes of the PcmBuffer from its start that may be non-zero
  int64_t audioDataUploads = 0;

  float* Lane(int32_t k) { return modBlocks.get() + static_cast<int64_t>(k) * kBlockFrames; }
  const float* Lane(int32_t k) const { return modBlocks.get() + static_cast<int64_t>(k) * kBlockFrames; }
  ModSlot& Slot(int32_t k) { return slots[k]; }
  const ModSlot& Slot(int32_t k) const { return slots[k]; }
};

// Zeroes what a run may have written, as in a fresh AudioState; the voice stays.
void ResetAudioState(AudioState& audio);

}  // namespace fx
