#include "app/offline.h"

#include <algorithm>

#include "app/timeline.h"
#include "audio/playback.h"
#include "gpu/render_device.h"

namespace fx {

OfflinePlayer::OfflinePlayer() : engine_(std::make_unique<Engine>()) {
  engine_->ticks = &ticks_;
  engine_->audio.voice = &voice_;
}

void OfflinePlayer::Load(std::span<const uint8_t> project, int32_t startFrame, double inside) {
  LoadProject(*engine_, project);
  startFrame_ = std::max(startFrame, 0);
  engine_->timeline.basePosition = startFrame_ + inside;
  StartClock(*engine_);
  StartAudioOutput(*engine_);
  vblank_ = 0;
}

bool OfflinePlayer::Refresh() {
  ++vblank_;
  ticks_.Set(std::max(ticks_.Now(), vblank_ * kOfflineTicksPerFrame));
  return FrameStep(*engine_);
}

void OfflinePlayer::RenderAudio(int32_t frames, const std::function<void(int32_t, int32_t)>& progress) {
  const int32_t last = startFrame_ + std::max(frames, 1) - 1;
  const int32_t total = last - startFrame_ + 1;
  // The first two runs after playback start render the pre-rolled frames
  // start + 1 and start + 2 again; every later run renders the frame after the
  // previous run's. The bound only stops a project whose runs never get there.
  int32_t runsWhilePlaying = 0;
  for (int64_t refreshes = 0; refreshes < int64_t{total} + 16; ++refreshes) {
    const bool playing = engine_->timeline.audioStarted;
    if (Refresh() && playing) ++runsWhilePlaying;
    const TimelineClock& t = engine_->timeline;
    if (progress) progress(std::clamp(t.audioFrame - startFrame_ + 1, 0, total), total);
    if (runsWhilePlaying >= 2 && t.audioFrame >= last) break;
  }
}

bool OfflinePlayer::UseGraphics(int width, int height, std::string& error) {
  const platform::gfx::DeviceDesc desc{
      .kind = platform::gfx::DeviceKind::OpenGL, .window = nullptr, .width = width, .height = height, .noVsync = true};
  if (StartRenderDevice(*engine_, desc) == 0) return true;
  error = "no OpenGL 4.5 device for offscreen pictures";
  // The engine keeps working without pictures.
  StartRenderDevice(*engine_, {.kind = platform::gfx::DeviceKind::Null, .width = width, .height = height});
  return false;
}

int32_t OfflinePlayer::RenderPictures(int32_t frames, const std::function<bool(int32_t)>& onPicture,
                                      const std::function<bool(int32_t)>& draws) {
  // The first frame shows the start frame; the run right after playback start
  // sits just below it and the next one on it again: each frame's picture is
  // the first presented run whose floor position reaches it.
  int32_t next = 0;
  for (int64_t refreshes = 0; next < frames && refreshes < int64_t{frames} + 16; ++refreshes) {
    const bool drawn = !draws || draws(next);
    if (!drawn && engine_->timeline.audioStarted) engine_->gpu.picturelessRuns |= 1;
    if (!Refresh()) continue;
    if (engine_->timeline.floorPosition - startFrame_ != next) continue;
    const bool more = !onPicture || onPicture(next);
    ++next;
    if (!more) break;
  }
  // The sound of the last pictures is final once the runs two frames ahead wrote it.
  if (next > 0) RenderAudio(next);
  return next;
}

std::span<const int16_t> OfflinePlayer::Pcm(int32_t firstFrame, int32_t frames) const {
  const int64_t first = std::clamp<int64_t>(firstFrame, 0, kPcmAudioFrames);
  const int64_t end = std::clamp<int64_t>(int64_t{firstFrame} + frames, first, kPcmAudioFrames);
  return {engine_->audio.pcmBuffer.get() + first * kBlockFrames * 2, static_cast<size_t>((end - first) * kBlockFrames * 2)};
}

}  // namespace fx
