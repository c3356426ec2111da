// Scene commands: cameras, object transforms and materials.
#pragma once

namespace fx {

struct SceneContext;

void CameraCommand(SceneContext& engine);
void CameraMotionCommand(SceneContext& engine);
void ObjectTransformCommand(SceneContext& engine);
void MaterialDefCommand(SceneContext& engine);
void MaterialUseCommand(SceneContext& engine);

}  // namespace fx
