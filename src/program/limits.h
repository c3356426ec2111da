// Limits the load-time checks and the player share: what a project may hold and
// the sizes of the records the shaders read. One copy of each number.
#pragma once

#include <cstdint>

namespace fx {

constexpr int64_t kProjectBufferSize = 25'000'000;

// Tables the stream's declarations fill.
constexpr int kMaxBlocks = 256;
constexpr int kMaxShaders = 254;  // ShaderNameList keeps one empty entry after the last
constexpr int kCallStackEntries = 256;
constexpr int kMaxTargets = 256;
constexpr int kMaxListedTargets = 8;  // colour outputs of one TargetListSelect
constexpr int kMaterialRecords = 256;
// The device's samplers: filter code x 4 + address code for three filters, then
// the shadow comparison sampler.
constexpr int kSamplerCount = 13;

// Render-target mips that have views: sizes 0 .. 6 are squares of 32 << code
// with a view per level down to 1x1; screen-relative sizes have one.
constexpr int TargetMipViews(int sizeCode) { return sizeCode <= 6 ? sizeCode + 5 : 1; }

// Music.
constexpr int32_t kBlockFrames = 735;  // sample frames per audio frame (44,100 Hz at 60 frames per second)
constexpr int32_t kMixerTracks = 31;   // tracks 0 .. 30; index 31 is the master
constexpr int32_t kMaxCurvePoints = 1800;  // points of one modulation curve or note lane

// The most vertices one draw may ask for: grid cells x 6 x instances, as the
// draw is made (after GridDensity and level of detail). A larger draw draws
// nothing. About 150 times the bundled show's largest draw; a software renderer
// draws this many in a few seconds, where an unbounded draw would hang the player.
constexpr int64_t kMaxDrawVertices = int64_t{1} << 28;

// The records the shaders read, as they declare them: frame constants (b0),
// a material (b2), the object constants (b5) and the audio data (b10).
constexpr int32_t kFrameConstantsBytes = 560;
constexpr int32_t kMaterialFloats = 52;
constexpr int32_t kMaterialRecordBytes = kMaterialFloats * 4;
constexpr int32_t kObjectConstantsBytes = 144;
constexpr int32_t kAudioWaveBytes = 24560;
// A constant buffer is 16 bytes longer than its record, rounded down to 16.
constexpr int32_t ConstantBufferSize(int32_t recordBytes) { return recordBytes - recordBytes % 16 + 16; }
constexpr int32_t kFrameConstantsBufferBytes = ConstantBufferSize(kFrameConstantsBytes);

}  // namespace fx
