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
  // three runs of the pre-roll, each drawing into the back buffer. Quick starts
  // (live's restarts, by default) leave the first three without pictures but
  // the set-up, so a picture that feeds on the last may start from less.
  if (!t.audioStarted) engine.gpu.picturelessRuns = engine.quickStarts ? 0b111 : 0;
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
