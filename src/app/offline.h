// The player without a display or an audio device: the player's own frame step
// on a manual clock that behaves like a perfect 60 Hz display (every presented
// frame advances exactly one frame; readings within a frame advance by a tiny
// step, as a real clock's do), with a voice that nothing pulls. Runs are
// deterministic: the same project gives the same sound, byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/audio_voice.h"
#include "platform/clock.h"
#include "app/engine.h"

namespace fx {

constexpr int64_t kOfflineTicksPerSecond = 60'000'000;  // one frame is 1,000,000 ticks
constexpr int64_t kOfflineTicksPerFrame = kOfflineTicksPerSecond / 60;

class OfflinePlayer {
 public:
  OfflinePlayer();

  // Loads a validated project; playback will start at startFrame, and the
  // first picture shows position startFrame + inside (kInsideStartFrame: the
  // frame as a play-through shows it).
  void Load(std::span<const uint8_t> project, int32_t startFrame = 0, double inside = 0.0);
  // One refresh of the display: the clock moves to the next vertical blank and
  // the frame step runs. True when it ran a frame.
  bool Refresh();
  // Refreshes until audio frames startFrame .. startFrame + frames - 1 hold their
  // final sound: the run that renders the last of them, and at least the runs
  // after playback start that render the pre-rolled frames again, have run.
  // progress(done, total) is called after every refresh.
  void RenderAudio(int32_t frames, const std::function<void(int32_t, int32_t)>& progress = {});
  // Draws with OpenGL into an offscreen back buffer of this size instead of the
  // null device; call before Load. Needs an X display. False with a reason when
  // no device can be made.
  bool UseGraphics(int width, int height, std::string& error);
  // Plays pictures of frames start .. start + frames - 1: onPicture(i) runs right
  // after the frame showing frame start + i was presented (its back buffer is
  // there to read) and returns false to stop early. Returns how many frames were
  // shown; their sound is final as well.
  // draws(i), when given, says whether the runs of frame start + i draw their
  // pictures; the runs of a frame it refuses do everything else (sound, scene,
  // set-up) and draw nothing (onPicture is still called for it).
  int32_t RenderPictures(int32_t frames, const std::function<bool(int32_t)>& onPicture,
                         const std::function<bool(int32_t)>& draws = {});

  // Interleaved stereo samples of audio frames first .. first + frames - 1.
  std::span<const int16_t> Pcm(int32_t firstFrame, int32_t frames) const;

  Engine& engine() { return *engine_; }
  platform::ManualTickSource& ticks() { return ticks_; }
  int32_t StartFrame() const { return startFrame_; }

 private:
  std::unique_ptr<Engine> engine_;
  platform::ManualTickSource ticks_{kOfflineTicksPerSecond, 1};
  platform::AudioVoice voice_;
  int64_t vblank_ = 0;
  int32_t startFrame_ = 0;
};

}  // namespace fx
