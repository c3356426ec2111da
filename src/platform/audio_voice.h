// The audio voice: plays one buffer of 16-bit stereo PCM in place, from a start
// frame, reading the memory as it goes, so that whatever the writer puts ahead
// of the play position is heard. The writer marks what it has written; a block
// the voice reads before it was marked counts as late.
//
// AudioVoice itself is the offline voice: nothing pulls it but its owner (tests,
// tools, a player without an audio device). The window layer's sound voice
// (OpenSoundVoice: SDL2's audio device, or PulseAudio's simple API in the X11
// layer) pulls it from a thread of its own at the device's pace.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fx::platform {

struct VoiceDesc {
  int32_t sampleRate = 44100;
  int32_t blockFrames = 735;            // the unit in which writes are marked
  int64_t capacityFrames = 26'460'000;  // the largest buffer that will be submitted
  int32_t deviceFrames = 512;           // device buffer: how far ahead of the ear the device reads
};

// What to play: interleaved stereo sample frames, played from playBegin to the
// end, then the loop region loopCount more times.
struct PcmSource {
  const int16_t* frames = nullptr;
  int64_t frameCount = 0;
  int64_t playBegin = 0;
  int64_t loopBegin = 0;
  int64_t loopLength = 0;
  int32_t loopCount = 0;
};

class AudioVoice {
 public:
  explicit AudioVoice(const VoiceDesc& desc = {});
  virtual ~AudioVoice();
  AudioVoice(const AudioVoice&) = delete;
  AudioVoice& operator=(const AudioVoice&) = delete;

  // Queues a source behind any queued before (the voice plays the first).
  virtual void Submit(const PcmSource& source);
  virtual void Start();
  virtual void Stop();
  // Removes every queued source.
  virtual void Flush();

  // The writer: sample frames [first, first + count) now hold their data.
  void MarkWritten(int64_t firstFrame, int64_t count);
  // The writer erased everything it wrote.
  void ForgetWritten();

  // Plays `frames` sample frames into out (silence where nothing plays), as the
  // device does on its own thread.
  void Pull(int16_t* out, int64_t frames);

  int64_t LateBlocks() const { return lateBlocks_.load(std::memory_order_relaxed); }
  // The index of the first late block (its first sample frame / blockFrames), -1 for none.
  int64_t FirstLateBlock() const { return firstLateBlock_.load(std::memory_order_relaxed); }
  // Whether the writer marked anything: a project without music never does.
  bool WroteAny() const { return wroteAny_.load(std::memory_order_relaxed); }
  int64_t PlayedFrames() const { return playedFrames_.load(std::memory_order_relaxed); }
  bool Playing() const { return playing_.load(std::memory_order_relaxed); }
  const VoiceDesc& Desc() const { return desc_; }

 private:
  void CheckBlocks(int64_t from, int64_t to);

  VoiceDesc desc_;
  std::unique_ptr<std::atomic<uint8_t>[]> written_;
  int64_t blockCount_ = 0;
  std::vector<PcmSource> queue_;  // reserved at construction; the device plays queue_[0]
  size_t queued_ = 0;
  int64_t position_ = 0;
  int32_t loopsLeft_ = 0;
  int64_t nextBlockToCheck_ = 0;
  bool sourceStarted_ = false;
  std::atomic<bool> playing_{false};
  std::atomic<int64_t> lateBlocks_{0};
  std::atomic<int64_t> firstLateBlock_{-1};
  std::atomic<bool> wroteAny_{false};
  std::atomic<int64_t> playedFrames_{0};
};

// A sound device at 44,100 Hz, 16-bit stereo, pulling an AudioVoice at its own
// pace. nullptr (with the reason) when there is no sound device.
std::unique_ptr<AudioVoice> OpenSoundVoice(const VoiceDesc& desc, std::string& error);

// The audio driver in use once a voice is open ("pulseaudio", "alsa",
// "dummy", ...), empty when none is.
std::string CurrentAudioDriver();
// Whether a driver plays through a sound device at the device's own pace. SDL's
// "dummy" and "disk" drivers do not: they pull the buffer at a pace of their
// own, so blocks they read early say nothing about real-time playback.
bool IsSoundDeviceDriver(std::string_view driver);

}  // namespace fx::platform
