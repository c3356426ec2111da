// The sound devices of a track: oscillator, waveshapers, filter, delays, and
// the master mix that ends the music section.
#pragma once

#include <cstdint>

#include "audio/dsp.h"

namespace fx {

struct Engine;

// Waveshaper curves on 16-bit sample values (full scale +-32,767).
enum ShapeType : uint8_t {
  kShapeClip = 0,
  kShapeFold = 1,
  kShapeTanh = 2,
  kShapeSine = 3,
  kShapeWarm = 4,
  kShapeBright = 5,
};
// Any other type passes x through.
float Shape(uint8_t type, float x);

// One waveform value at phase K (waveform bytes 0 .. 4; others give 0).
float OscillatorWave(uint8_t waveform, float K, float M, float Nh, float La, float h, NoiseGenerator& noise);

void OscillatorCommand(Engine& engine);
void ShaperCommand(Engine& engine);
void SaturatorCommand(Engine& engine);
void FilterCommand(Engine& engine);
void DelayLineCommand(Engine& engine);
void MultiTapCommand(Engine& engine);
void MasterMixCommand(Engine& engine);

}  // namespace fx
