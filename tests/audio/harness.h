// An engine for music tests: loads a stream built with the StreamBuilder, runs
// whole frames at chosen audio frames, or calls one device's handler on a block
// the test fills.
#pragma once

#include <memory>
#include <vector>

#include "platform/audio_voice.h"
#include "platform/clock.h"
#include "app/engine.h"
#include "testing/recording_voice.h"
#include "testing/stream_builder.h"

namespace fx::testing {

class MusicEngine {
 public:
  MusicEngine();

  void Load(const StreamBuilder& builder) { Load(builder.Bytes()); }
  void Load(const std::vector<uint8_t>& stream);
  // One run that renders audio frame k (position k); prerolling 1 makes the
  // oscillators keep their phases as in the pre-roll.
  void RunAt(int32_t audioFrame, int32_t prerolling = 1, int32_t playing = 0);
  // Calls the handler of the command at offset as the walk would, on track
  // `track` (started) at audio frame k; returns where the handler left the cursor.
  int64_t RunCommand(int64_t offset, int32_t track = 0, int32_t audioFrame = 0);

  uint8_t* At(int64_t offset) { return engine->ProjectStart() + offset; }
  int16_t* Block(int32_t track) { return engine->audio.trackBuffers[track]; }
  const int16_t* Pcm(int32_t audioFrame) const {
    return engine->audio.pcmBuffer.get() + static_cast<int64_t>(audioFrame) * 735 * 2;
  }
  AudioState& audio() { return engine->audio; }

  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  platform::ManualTickSource ticks{1'000'000'000, 1000};
  platform::RecordingVoice voice;
};

// Interleaved stereo samples with the same value on both sides.
void FillBlock(int16_t* block, const std::vector<int16_t>& mono);
// Frequency of a mono signal by counting upward zero crossings.
double ZeroCrossingHz(const std::vector<int16_t>& mono, int sampleRate = 44100);
// Left channel of interleaved stereo samples.
std::vector<int16_t> LeftOf(const int16_t* stereo, size_t frames);

}  // namespace fx::testing
