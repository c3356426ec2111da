#include <cstring>

#include "program/bytes.h"
#include "program/fields.h"
#include "program/engine.h"
#include "scene/commands.h"

namespace fx {
namespace {

constexpr int32_t kMaterialRecordBytes = kMaterialFloats * 4;

// The b2 buffer, made by the first material command that needs it; both stages
// read the same record, so one buffer serves both and each use uploads once.
void EnsureMaterialBuffers(gfx::GraphicsDevice& device, DrawState& draw) {
  if (draw.materialBufferVS) return;
  draw.materialBufferVS = device.CreateConstantBuffer(ConstantBufferSize(kMaterialRecordBytes));
  draw.materialBufferPS = draw.materialBufferVS;
}

}  // namespace

void MaterialDefCommand(Engine& engine) {
  MaterialTable& table = engine.scene.materials;
  EnsureMaterialBuffers(*engine.gpu.render.device, engine.gpu.draw);
  // The table has 256 records; definitions past them have nowhere to go.
  if (table.materialCount < 0 || table.materialCount >= kMaterialRecords) return;
  const uint8_t* cmd = engine.interp.cursor;
  float* record = table.records[table.materialCount];
  for (int i = 0; i < 15; ++i) record[i] = static_cast<float>(Read(cmd, cmd::MaterialDef::params, i));
  ++table.materialCount;
}

void MaterialUseCommand(Engine& engine) {
  gfx::GraphicsDevice* device = engine.gpu.render.device.get();
  DrawState& draw = engine.gpu.draw;
  // A use before any definition finds no buffers yet: it makes them, and uploads
  // the record as it stands (zeros, for a record never written).
  EnsureMaterialBuffers(*device, draw);
  uint8_t image[ConstantBufferSize(kMaterialRecordBytes)] = {};
  std::memcpy(image, engine.scene.materials.records[Read(engine.interp.cursor, cmd::MaterialUse::material)], kMaterialRecordBytes);
  device->UpdateBuffer(draw.materialBufferVS, image);
  if (draw.materialBufferPS != draw.materialBufferVS) device->UpdateBuffer(draw.materialBufferPS, image);
  device->SetConstantBuffer(gfx::ShaderStage::Vertex, 2, draw.materialBufferVS);
  device->SetConstantBuffer(gfx::ShaderStage::Pixel, 2, draw.materialBufferPS);
}

}  // namespace fx
