#include "app/timeline.h"

#include "audio/playback.h"
#include "gpu/screen.h"
#include "app/engine.h"

namespace fx {

bool FrameStep(Engine& engine) {
  TimelineClock& t = engine.timeline;
  double now = ClockMs(engine);
  double p = (now - t.startMs) * t.playing * kFramesPerMs + t.basePosition;
  int32_t n = static_cast<int32_t>(p);
  bool due = t.playing == 0 ? now - t.lastFrameMs >= kFrameIntervalMs : n != t.lastFramePosition;
  if (!due) return false;

  t.lastFramePosition = n;
  t.lastFrameMs = now;
  ClearMainDepth(engine);
  RunFrame(engine);
  if (!t.audioStarted) {
    StartPlayback(engine, static_cast<int32_t>(t.basePosition));
    t.audioStarted = true;
  }
  ClockMs(engine);
  PresentFrame(engine);
  return true;
}

}  // namespace fx
