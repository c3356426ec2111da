/*
 * Keeps up to four queued PCM sources and plays the first in place: Pull copies frames from its
 * play position into the caller's buffer, runs the loop region loopsLeft_ more times, then drops
 * the source and moves on to the next. The writer's MarkWritten sets one flag per block; before
 * each copy, Pull calls CheckBlocks, which counts blocks read while still unmarked. A frame is
 * four bytes, two 16-bit channels.
 */
#include "platform/audio_voice.h"

#include <algorithm>
#include <cstring>

namespace fx::platform {

constexpr size_t kMaxQueued = 4;

AudioVoice::AudioVoice(const VoiceDesc& desc) : desc_(desc) {
  // Rounds up, so a partial last block still gets a flag: 1470 frames at 735 per block make 2
  // blocks, 1471 make 3.
  blockCount_ = desc_.blockFrames > 0 ? (desc_.capacityFrames + desc_.blockFrames - 1) / desc_.blockFrames : 0;
  written_ = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(blockCount_));
  for (int64_t b = 0; b < blockCount_; ++b) written_[b].store(0, std::memory_order_relaxed);
  queue_.resize(kMaxQueued);
}

AudioVoice::~AudioVoice() = default;

void AudioVoice::Submit(const PcmSource& source) {
  // While four sources are queued, a further one is ignored.
  if (queued_ < kMaxQueued) queue_[queued_++] = source;
}

void AudioVoice::Start() {
  playing_.store(true, std::memory_order_release);
}

void AudioVoice::Stop() {
  playing_.store(false, std::memory_order_release);
}

void AudioVoice::Flush() {
  queued_ = 0;
  sourceStarted_ = false;
}

void AudioVoice::MarkWritten(int64_t firstFrame, int64_t count) {
  if (desc_.blockFrames <= 0 || count <= 0) return;
  const int64_t from = std::max<int64_t>(firstFrame / desc_.blockFrames, 0);
  // to is one past the last block touched: frames 700..799 at 735 per block give from 0, to 2,
  // marking blocks 0 and 1.
  const int64_t to = std::min((firstFrame + count - 1) / desc_.blockFrames + 1, blockCount_);
  for (int64_t b = from; b < to; ++b) written_[b].store(1, std::memory_order_release);
  if (from < to) wroteAny_.store(true, std::memory_order_relaxed);
}

void AudioVoice::ForgetWritten() {
  for (int64_t b = 0; b < blockCount_; ++b) written_[b].store(0, std::memory_order_relaxed);
  wroteAny_.store(false, std::memory_order_relaxed);
}

void AudioVoice::CheckBlocks(int64_t from, int64_t to) {
  if (desc_.blockFrames <= 0) return;
  // Starting at nextBlockToCheck_ counts a block read over several pulls only once.
  const int64_t first = std::max(from / desc_.blockFrames, nextBlockToCheck_);
  const int64_t last = (to - 1) / desc_.blockFrames;
  for (int64_t b = first; b <= last && b < blockCount_; ++b)
    if (written_[b].load(std::memory_order_acquire) == 0) {
      // fetch_add returns the count before adding, so only the first late block records its index.
      if (lateBlocks_.fetch_add(1, std::memory_order_relaxed) == 0) firstLateBlock_.store(b, std::memory_order_relaxed);
    }
  nextBlockToCheck_ = std::max(nextBlockToCheck_, last + 1);
}

void AudioVoice::Pull(int16_t* out, int64_t frames) {
  while (frames > 0) {
    if (!playing_.load(std::memory_order_acquire) || queued_ == 0) break;
    const PcmSource& src = queue_[0];
    if (!sourceStarted_) {
      sourceStarted_ = true;
      position_ = src.playBegin;
      loopsLeft_ = src.loopCount;
      // The max with 1 avoids dividing by zero when blockFrames is 0.
      nextBlockToCheck_ = position_ / std::max(desc_.blockFrames, 1);
    }
    const int64_t loopEnd = src.loopLength > 0 ? std::min(src.loopBegin + src.loopLength, src.frameCount)
                                               : src.frameCount;
    const int64_t limit = loopsLeft_ > 0 ? loopEnd : src.frameCount;
    if (position_ >= limit) {
      if (loopsLeft_ > 0) {
        --loopsLeft_;
        position_ = src.loopBegin;
        nextBlockToCheck_ = position_ / std::max(desc_.blockFrames, 1);
      } else {
        // Shifting invalidates src, hence the continue to re-read queue_[0].
        std::copy(queue_.begin() + 1, queue_.begin() + static_cast<std::ptrdiff_t>(queued_), queue_.begin());
        --queued_;
        sourceStarted_ = false;
      }
      continue;
    }
    const int64_t n = std::min(frames, limit - position_);
    CheckBlocks(position_, position_ + n);
    // The writer fills the buffer ahead of this position while it is read.
    std::memcpy(out, src.frames + 2 * position_, static_cast<size_t>(n) * 4);
    position_ += n;
    out += 2 * n;
    frames -= n;
    playedFrames_.fetch_add(n, std::memory_order_relaxed);
  }
  // Stopped or empty queue: the rest is silence.
  if (frames > 0) std::memset(out, 0, static_cast<size_t>(frames) * 4);
}

bool IsSoundDeviceDriver(std::string_view driver) {
  return !driver.empty() && driver != "dummy" && driver != "disk";
}

}  // namespace fx::platform
