// The sound devices of a track: oscillator, waveshapers, filter, delays, and
// the master mix that ends the music section.
#pragma once

#include <cstdint>

#include "audio/dsp.h"
#include "audio/shape.h"

namespace fx {

struct Engine;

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
