#include "app/offline.h"

#include <algorithm>

#include "app/timeline.h"
#include "audio/playback.h"

namespace fx {

OfflinePlayer::OfflinePlayer() : engine_(std::make_unique<Engine>()) {
  engine_->ticks = &ticks_;
  engine_->audio.voice = &voice_;
}

void OfflinePlayer::Load(std::span<const uint8_t> project, int32_t startFrame) {
  LoadProject(*engine_, project);
  startFrame_ = std::max(startFrame, 0);
  engine_->timeline.basePosition = startFrame_;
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

std::span<const int16_t> OfflinePlayer::Pcm(int32_t firstFrame, int32_t frames) const {
  const int64_t first = std::clamp<int64_t>(firstFrame, 0, kPcmAudioFrames);
  const int64_t end = std::clamp<int64_t>(int64_t{firstFrame} + frames, first, kPcmAudioFrames);
  return {engine_->audio.pcmBuffer.get() + first * kBlockFrames * 2, static_cast<size_t>((end - first) * kBlockFrames * 2)};
}

}  // namespace fx
