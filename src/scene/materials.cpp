#include "program/bytes.h"
#include "program/engine.h"
#include "scene/commands.h"

namespace fx {

void MaterialDefCommand(Engine& engine) {
  MaterialTable& table = engine.scene.materials;
  // The table has 256 records; definitions past them have nowhere to go.
  if (table.materialCount < 0 || table.materialCount >= kMaterialRecords) return;
  const uint8_t* cmd = engine.interp.cursor;
  float* record = table.records[table.materialCount];
  for (int i = 0; i < 15; ++i) record[i] = static_cast<float>(ReadS16(cmd, 34 + 2 * i));
  ++table.materialCount;
}

void MaterialUseCommand(Engine& engine) {
  // The b2 upload of record ReadU8(cursor, 1) joins here with the graphics device.
  (void)engine;
}

}  // namespace fx
