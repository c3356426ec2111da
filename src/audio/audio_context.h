// What the music commands see of a running project: the program's walk and
// clock, and the music state. The app builds one over its engine; the handlers
// take it as `engine`.
#pragma once

#include "audio/audio_state.h"
#include "program/program.h"

namespace fx {

struct AudioContext {
  Program& program;
  Interpreter& interp;
  const CommandTable& commands;
  TimelineClock& timeline;
  AudioState& audio;
  // Hands the audio data image to the graphics side, which uploads it (set by the app).
  void (*audioDataReady)(Program&, const AudioWave&) = nullptr;

  operator Program&() const { return program; }
};

}  // namespace fx
