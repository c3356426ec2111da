#include "audio/playback.h"

#include "program/engine.h"

namespace fx {

void StartPlayback(Engine& engine, int32_t startFrame) {
  TimelineClock& t = engine.timeline;
  if (t.basePosition < 0.0) t.basePosition = 0.0;
  int32_t start = startFrame < 0 ? 0 : startFrame;

  // The pre-roll: with playing 0 every run sits at basePosition, so these render
  // audio frames start, start + 1 and start + 2 ahead of the voice.
  t.playing = 0;
  t.prerolling = 1;
  for (int32_t i = 0; i < 3; ++i) {
    t.audioFrameOffset = i;
    RunFrame(engine);
  }
  t.prerolling = 0;
  t.playing = 1;
  engine.audio.playbackStartFrame = static_cast<int16_t>(start);
  t.restartPending = true;
}

}  // namespace fx
