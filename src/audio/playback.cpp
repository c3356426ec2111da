#include "audio/playback.h"

#include <algorithm>
#include <cstring>

#include "audio/modulation.h"
#include "platform/audio_voice.h"
#include "audio/audio_context.h"

namespace fx {
namespace {

platform::PcmSource WholeBuffer(const AudioState& audio) {
  platform::PcmSource source;
  source.frames = audio.pcmBuffer.get();
  source.frameCount = kPcmFrames;
  return source;
}

}  // namespace

void StartAudioOutput(AudioContext& engine) {
  platform::AudioVoice* voice = engine.audio.voice;
  if (voice == nullptr) return;
  voice->Submit(WholeBuffer(engine.audio));
  voice->Stop();
}

void ClearAudioBuffers(AudioContext& engine) {
  AudioState& audio = engine.audio;
  for (int32_t t = 0; t < kMixerTracks; ++t) std::memset(audio.trackBuffers[t], 0, kTrackBufferBytes / 2);
  // Only what was written can be non-zero: the rest of the calloc'ed buffer stays untouched.
  const int64_t half = kPcmBytes / 2;
  std::memset(audio.pcmBuffer.get(), 0, static_cast<size_t>(std::min(audio.pcmWrittenBytes, half)));
  if (audio.pcmWrittenBytes <= half) audio.pcmWrittenBytes = 0;
  if (audio.voice != nullptr) audio.voice->ForgetWritten();
}

void StartPlayback(AudioContext& engine, int32_t startFrame) {
  TimelineClock& t = engine.timeline;
  AudioState& audio = engine.audio;
  if (audio.voice != nullptr) audio.voice->Stop();
  if (t.basePosition < 0.0) t.basePosition = 0.0;
  const int32_t start = startFrame < 0 ? 0 : startFrame;
  ClearAudioBuffers(engine);
  ResetSlots(audio);
  // The start frame is in effect before the pre-roll renders: a note already
  // sounding there stays silent in every run until the next note row.
  audio.playbackStartFrame = static_cast<int16_t>(start);

  // The pre-roll: with playing 0 every run sits at basePosition, so these render
  // audio frames start, start + 1 and start + 2 ahead of the voice.
  t.playing = 0;
  t.prerolling = 1;
  for (int32_t i = 0; i < 3; ++i) {
    t.audioFrameOffset = i;
    RunFrame(engine);
  }
  t.prerolling = 0;
  t.playing = 1;

  platform::PcmSource source = WholeBuffer(audio);
  source.playBegin = static_cast<int64_t>(start) * kBlockFrames;
  source.loopBegin = 0;
  source.loopLength = kPcmFrames;
  source.loopCount = 1;
  if (audio.voice != nullptr) {
    audio.voice->Flush();
    audio.voice->Submit(source);
    audio.voice->Start();
  }
  t.restartPending = true;
}

}  // namespace fx
