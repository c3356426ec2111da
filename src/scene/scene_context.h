// What the scene commands see of a running project: the program's walk and
// clock, the scene state and the screen's shape. The scene builds CPU-side
// records; the graphics side uploads them through the links the app sets.
#pragma once

#include "program/program.h"
#include "scene/scene_state.h"

namespace fx {

struct SceneContext {
  Program& program;
  Interpreter& interp;
  TimelineClock& timeline;
  SceneState& scene;
  const float& screenAspect;         // width / height of the screen the device found
  const float& screenAspectInverse;  // height / width
  // The graphics side: uploads of the frame constants (the whole buffer image),
  // the object constants and a material record, and the material buffer made
  // at the first definition.
  void (*frameConstantsReady)(Program&, const uint8_t* image) = nullptr;
  void (*objectConstantsReady)(Program&, const ObjectConstants&) = nullptr;
  void (*materialDefined)(Program&) = nullptr;
  void (*materialReady)(Program&, const float* record) = nullptr;

  operator Program&() const { return program; }
};

}  // namespace fx
