// The uploads of the records the shaders read, which the scene and the music
// build on the CPU: each buffer, its register and when it is made.
#pragma once

#include <cstdint>

namespace fx {

struct GpuState;

constexpr int kFrameConstantsRegister = 0;   // b0, made with the device
constexpr int kMaterialRegister = 2;         // b2, made by the first material command
constexpr int kObjectConstantsRegister = 5;  // b5, made by the first ObjectTransform
constexpr int kAudioDataRegister = 10;       // b10, made by the first upload of the audio data

// The whole kFrameConstantsBufferBytes image, to the vertex and pixel stages' b0.
void UploadFrameConstants(GpuState& gpu, const uint8_t* image);
// The kObjectConstantsBytes record, uploaded and bound to b5 of both stages.
void UploadObjectConstants(GpuState& gpu, const void* record);
// Makes the b2 buffer if there is none yet.
void EnsureMaterialBuffers(GpuState& gpu);
// One kMaterialRecordBytes record, uploaded and bound to b2 of both stages.
void UploadMaterial(GpuState& gpu, const float* record);
// The whole audio data image (ConstantBufferSize(kAudioWaveBytes) bytes), bound to b10.
void UploadAudioData(GpuState& gpu, const void* image);

}  // namespace fx
