// Scene commands: cameras, object transforms and materials.
#pragma once

namespace fx {

struct Engine;

void CameraCommand(Engine& engine);
void CameraMotionCommand(Engine& engine);
void ObjectTransformCommand(Engine& engine);
void MaterialDefCommand(Engine& engine);
void MaterialUseCommand(Engine& engine);

}  // namespace fx
