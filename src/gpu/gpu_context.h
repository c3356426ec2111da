// What the render commands see of a running project: the program's walk and
// the render-pipeline state, plus the two facts of the scene they use, reached
// through links the app sets.
#pragma once

#include "gpu/gpu_state.h"
#include "program/program.h"

namespace fx {

struct GpuContext {
  Program& program;
  Interpreter& interp;
  GpuState& gpu;
  TranslationCache& translations;
  // The view-space depth of the current object's origin (the grid's level of detail).
  float (*objectDepth)(const Program&) = nullptr;
  // The rasterizer state in use, recorded in the object constants.
  void (*cullChanged)(Program&, int code) = nullptr;

  uint8_t* ProjectStart() const { return program.ProjectStart(); }
  operator Program&() const { return program; }
};

}  // namespace fx
