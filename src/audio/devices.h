// The sound devices of a track: oscillator, waveshapers, filter, delays, and
// the master mix that ends the music section.
#pragma once

#include <cstdint>

#include "audio/dsp.h"
#include "audio/shape.h"

namespace fx {

struct AudioContext;

// One waveform value at phase K (waveform bytes 0 .. 4; others give 0).
float OscillatorWave(uint8_t waveform, float K, float M, float Nh, float La, float h, NoiseGenerator& noise);

void OscillatorCommand(AudioContext& engine);
void ShaperCommand(AudioContext& engine);
void SaturatorCommand(AudioContext& engine);
void FilterCommand(AudioContext& engine);
void DelayLineCommand(AudioContext& engine);
void MultiTapCommand(AudioContext& engine);
void MasterMixCommand(AudioContext& engine);

}  // namespace fx
