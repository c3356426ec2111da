// The sound voice on Windows: XAudio2 2.9 (xaudio2_9.dll, loaded from the
// system folder at run time) plays the PCM buffer in place through one source
// voice, reading the memory as it goes: each submitted source is one buffer
// descriptor over the caller's frames, nothing is copied.
#include <windows.h>
#include <mmdeviceapi.h>
#include <xaudio2.h>

#include <memory>
#include <string>

#include "platform/audio_voice.h"

namespace fx::platform {
namespace {

using CreateWithVersionInfo = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR, DWORD);
using Create = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);
constexpr DWORD kWindows10Version = 0x0A000007;  // the version the engine is told it serves

// Whether the system has a sound output: without one, some XAudio2s fail to
// make the mastering voice and some (Wine's) crash in it.
bool HasSoundOutput() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IMMDeviceEnumerator* devices = nullptr;
  IMMDevice* output = nullptr;
  if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                 reinterpret_cast<void**>(&devices))))
    devices->GetDefaultAudioEndpoint(eRender, eConsole, &output);
  const bool found = output != nullptr;
  if (output != nullptr) output->Release();
  if (devices != nullptr) devices->Release();
  if (SUCCEEDED(com)) CoUninitialize();
  return found;
}

// The engine, created once per process and kept, as its creation function's
// library and entry points are.
IXAudio2* Engine(std::string& error) {
  static IXAudio2* engine = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    HMODULE library = LoadLibraryExW(L"xaudio2_9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    auto withVersion = library ? reinterpret_cast<CreateWithVersionInfo>(
                                     reinterpret_cast<void*>(GetProcAddress(library, "XAudio2CreateWithVersionInfo")))
                               : nullptr;
    auto plain = library ? reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(library, "XAudio2Create")))
                         : nullptr;
    HRESULT result = E_FAIL;
    if (withVersion != nullptr)
      result = withVersion(&engine, 0, XAUDIO2_DEFAULT_PROCESSOR, kWindows10Version);
    else if (plain != nullptr)
      result = plain(&engine, 0, XAUDIO2_DEFAULT_PROCESSOR);
    if (library == nullptr)
      failure = "no XAudio2 2.9 (xaudio2_9.dll)";
    else if (withVersion == nullptr && plain == nullptr)
      failure = "xaudio2_9.dll has no creation function";
    else if (FAILED(result) || engine == nullptr)
      failure = "the XAudio2 engine cannot be created (" + std::to_string(static_cast<unsigned long>(result)) + ")";
  }
  if (engine == nullptr) error = failure;
  return engine;
}

class XAudio2Voice final : public AudioVoice {
 public:
  explicit XAudio2Voice(const VoiceDesc& desc) : AudioVoice(desc) {}
  ~XAudio2Voice() override {
    // The engine outlives the voices; a voice destroyed stops reading its buffer first.
    if (source_ != nullptr) source_->DestroyVoice();
    if (master_ != nullptr) master_->DestroyVoice();
  }

  bool Open(std::string& error) {
    if (!HasSoundOutput()) {
      error = "no sound device";
      return false;
    }
    IXAudio2* engine = Engine(error);
    if (engine == nullptr) return false;
    if (FAILED(engine->CreateMasteringVoice(&master_, XAUDIO2_DEFAULT_CHANNELS, XAUDIO2_DEFAULT_SAMPLERATE, 0,
                                            nullptr, nullptr, AudioCategory_GameEffects))) {
      error = "no sound device (XAudio2 has no mastering voice)";
      return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(Desc().sampleRate);
    format.nAvgBytesPerSec = format.nSamplesPerSec * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    if (FAILED(engine->CreateSourceVoice(&source_, &format, 0, 2.0f, nullptr, nullptr, nullptr))) {
      error = "XAudio2 cannot make a source voice";
      return false;
    }
    return true;
  }

  void Submit(const PcmSource& s) override {
    AudioVoice::Submit(s);
    XAUDIO2_BUFFER buffer{};
    buffer.Flags = XAUDIO2_END_OF_STREAM;
    buffer.AudioBytes = static_cast<UINT32>(s.frameCount * 4);
    buffer.pAudioData = reinterpret_cast<const BYTE*>(s.frames);
    buffer.PlayBegin = static_cast<UINT32>(s.playBegin);
    buffer.LoopBegin = static_cast<UINT32>(s.loopBegin);
    buffer.LoopLength = static_cast<UINT32>(s.loopLength);
    buffer.LoopCount = static_cast<UINT32>(s.loopCount);
    source_->SubmitSourceBuffer(&buffer, nullptr);
  }
  void Start() override {
    AudioVoice::Start();
    source_->Start(0, XAUDIO2_COMMIT_NOW);
  }
  void Stop() override {
    AudioVoice::Stop();
    source_->Stop(0, XAUDIO2_COMMIT_NOW);
  }
  void Flush() override {
    AudioVoice::Flush();
    source_->FlushSourceBuffers();
  }

 private:
  IXAudio2MasteringVoice* master_ = nullptr;
  IXAudio2SourceVoice* source_ = nullptr;
};

bool opened = false;

}  // namespace

std::unique_ptr<AudioVoice> OpenSoundVoice(const VoiceDesc& desc, std::string& error) {
  auto voice = std::make_unique<XAudio2Voice>(desc);
  if (!voice->Open(error)) return nullptr;
  opened = true;
  return voice;
}

std::string CurrentAudioDriver() { return opened ? "xaudio2" : ""; }

}  // namespace fx::platform
