// The sound voice on SDL2's audio device (the tools' window layer).
#include <SDL.h>

#include "platform/audio_voice.h"

namespace fx::platform {

namespace {

// The base AudioVoice keeps the playing state; SDL's audio thread reads it through Callback and
// Pull, while the overrides below change it under the device lock so a callback never sees it half
// changed.
class SdlVoice final : public AudioVoice {
 public:
  SdlVoice(const VoiceDesc& desc) : AudioVoice(desc) {}
  ~SdlVoice() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    // initialised_ is set only after a successful init, so a failed Open gives back no reference
    // it never took.
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = Desc().sampleRate;
    want.format = AUDIO_S16LSB;
    // Two 16-bit channels make 4 bytes a frame, which the division in Callback relies on.
    want.channels = 2;
    want.samples = static_cast<Uint16>(Desc().deviceFrames);
    want.callback = &SdlVoice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No format changes allowed: SDL converts for the device if it must.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      error = SDL_GetError();
      return false;
    }
    // From here the callback runs on SDL's audio thread.
    SDL_PauseAudioDevice(device_, 0);  // silence until a source plays
    return true;
  }

  void Submit(const PcmSource& source) override {
    // While locked, SDL runs no callback for this device, so the base state is changed between two
    // Pulls, never during one.
    SDL_LockAudioDevice(device_);
    AudioVoice::Submit(source);
    SDL_UnlockAudioDevice(device_);
  }
  void Start() override {
    SDL_LockAudioDevice(device_);
    AudioVoice::Start();
    SDL_UnlockAudioDevice(device_);
  }
  void Stop() override {
    SDL_LockAudioDevice(device_);
    AudioVoice::Stop();
    SDL_UnlockAudioDevice(device_);
  }
  void Flush() override {
    SDL_LockAudioDevice(device_);
    AudioVoice::Flush();
    SDL_UnlockAudioDevice(device_);
  }

 private:
  static void SDLCALL Callback(void* self, Uint8* stream, int bytes) {
    // bytes counts the whole stream: 4096 bytes are 1024 stereo frames of two 16-bit samples.
    static_cast<SdlVoice*>(self)->Pull(reinterpret_cast<int16_t*>(stream), bytes / 4);
  }

  SDL_AudioDeviceID device_ = 0;
  bool initialised_ = false;
};

}  // namespace

std::unique_ptr<AudioVoice> OpenSoundVoice(const VoiceDesc& desc, std::string& error) {
  auto voice = std::make_unique<SdlVoice>(desc);
  // On failure the unique_ptr destroys the voice, and the destructor gives back whatever Open had
  // already taken.
  if (!voice->Open(error)) return nullptr;
  return voice;
}

std::string CurrentAudioDriver() {
  const char* name = SDL_GetCurrentAudioDriver();
  // SDL gives null when no audio driver is initialised, for example before a voice is opened; that
  // becomes an empty string.
  return name != nullptr ? name : "";
}

}  // namespace fx::platform
