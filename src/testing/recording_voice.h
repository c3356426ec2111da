// An offline voice that logs the calls its owner makes, in order, and the play
// begin of each Submit, then does what the voice does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio_voice.h"

namespace fx::platform {

enum class VoiceCall : uint8_t { Submit, Start, Stop, Flush };

class RecordingVoice final : public AudioVoice {
 public:
  using AudioVoice::AudioVoice;

  void Submit(const PcmSource& source) override {
    calls_.push_back(VoiceCall::Submit);
    begins_.push_back(source.playBegin);
    AudioVoice::Submit(source);
  }
  void Start() override {
    calls_.push_back(VoiceCall::Start);
    AudioVoice::Start();
  }
  void Stop() override {
    calls_.push_back(VoiceCall::Stop);
    AudioVoice::Stop();
  }
  void Flush() override {
    calls_.push_back(VoiceCall::Flush);
    AudioVoice::Flush();
  }

  const std::vector<VoiceCall>& Calls() const { return calls_; }
  const std::vector<int64_t>& SubmittedBegins() const { return begins_; }

 private:
  std::vector<VoiceCall> calls_;
  std::vector<int64_t> begins_;
};

}  // namespace fx::platform
