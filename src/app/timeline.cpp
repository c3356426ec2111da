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
  // The first frame step runs four times before it presents: the frame, then the
  // three runs of the pre-roll. Only the last is seen: the three before draw
  // nothing but the set-up (shapes drawn once, which later runs read), so the
  // first picture is the project's first drawing, as every later start's is.
  if (!t.audioStarted) engine.gpu.picturelessRuns = 0b111;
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
