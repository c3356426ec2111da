#include "program/bytes.h"
#include "program/fields.h"
#include "scene/scene_context.h"
#include "scene/commands.h"

namespace fx {

void MaterialDefCommand(SceneContext& engine) {
  MaterialTable& table = engine.scene.materials;
  // The b2 buffer is made by the first material command that needs it.
  if (engine.materialDefined) engine.materialDefined(engine.program);
  // The table has 256 records; definitions past them have nowhere to go.
  if (table.materialCount < 0 || table.materialCount >= kMaterialRecords) return;
  const uint8_t* cmd = engine.interp.cursor;
  float* record = table.records[table.materialCount];
  for (int i = 0; i < 15; ++i) record[i] = static_cast<float>(Read(cmd, cmd::MaterialDef::params, i));
  ++table.materialCount;
}

void MaterialUseCommand(SceneContext& engine) {
  const float* record = engine.scene.materials.records[Read(engine.interp.cursor, cmd::MaterialUse::material)];
  if (engine.materialReady) engine.materialReady(engine.program, record);
}

}  // namespace fx
