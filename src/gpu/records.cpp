#include "gpu/records.h"

#include <cstring>

#include "gpu/gpu_state.h"
#include "program/limits.h"

namespace fx {

void UploadFrameConstants(GpuState& gpu, const uint8_t* image) {
  RenderDevice& r = gpu.render;
  r.device->UpdateBuffer(r.frameConstantsBufferVS, image);
  if (r.frameConstantsBufferPS != r.frameConstantsBufferVS) r.device->UpdateBuffer(r.frameConstantsBufferPS, image);
}

void UploadObjectConstants(GpuState& gpu, const void* record) {
  gfx::GraphicsDevice* device = gpu.render.device.get();
  gfx::BufferId& buffer = gpu.draw.objectConstantsBuffer;
  if (!buffer) buffer = device->CreateConstantBuffer(ConstantBufferSize(kObjectConstantsBytes));
  uint8_t image[ConstantBufferSize(kObjectConstantsBytes)] = {};
  std::memcpy(image, record, kObjectConstantsBytes);
  device->UpdateBuffer(buffer, image);
  device->SetConstantBuffer(gfx::ShaderStage::Vertex, kObjectConstantsRegister, buffer);
  device->SetConstantBuffer(gfx::ShaderStage::Pixel, kObjectConstantsRegister, buffer);
}

// Both stages read the same record, so one buffer serves both and each use uploads once.
void EnsureMaterialBuffers(GpuState& gpu) {
  DrawState& draw = gpu.draw;
  if (draw.materialBufferVS) return;
  draw.materialBufferVS = gpu.render.device->CreateConstantBuffer(ConstantBufferSize(kMaterialRecordBytes));
  draw.materialBufferPS = draw.materialBufferVS;
}

void UploadMaterial(GpuState& gpu, const float* record) {
  gfx::GraphicsDevice* device = gpu.render.device.get();
  DrawState& draw = gpu.draw;
  // A use before any definition finds no buffers yet: it makes them, and uploads
  // the record as it stands (zeros, for a record never written).
  EnsureMaterialBuffers(gpu);
  uint8_t image[ConstantBufferSize(kMaterialRecordBytes)] = {};
  std::memcpy(image, record, kMaterialRecordBytes);
  device->UpdateBuffer(draw.materialBufferVS, image);
  if (draw.materialBufferPS != draw.materialBufferVS) device->UpdateBuffer(draw.materialBufferPS, image);
  device->SetConstantBuffer(gfx::ShaderStage::Vertex, kMaterialRegister, draw.materialBufferVS);
  device->SetConstantBuffer(gfx::ShaderStage::Pixel, kMaterialRegister, draw.materialBufferPS);
}

void UploadAudioData(GpuState& gpu, const void* image) {
  gfx::GraphicsDevice* device = gpu.render.device.get();
  DrawState& draw = gpu.draw;
  if (!draw.audioDataBuffer) draw.audioDataBuffer = device->CreateConstantBuffer(ConstantBufferSize(kAudioWaveBytes));
  if (!draw.audioDataBuffer) return;  // tried again by the next upload
  device->UpdateBuffer(draw.audioDataBuffer, image);
  device->SetConstantBuffer(gfx::ShaderStage::Vertex, kAudioDataRegister, draw.audioDataBuffer);
  device->SetConstantBuffer(gfx::ShaderStage::Pixel, kAudioDataRegister, draw.audioDataBuffer);
}

}  // namespace fx
