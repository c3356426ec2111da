// The players' sound voice on Linux: PulseAudio's simple API, loaded at run
// time (libpulse-simple.so.0, which desktops carry with their sound server's
// client library; PipeWire desktops serve it too). A thread of its own pulls
// the voice one device buffer at a time; each write blocks at the device's pace.
#include <dlfcn.h>
#include <pulse/simple.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_voice.h"
#include "platform/x11/gl_window.h"

namespace fx::platform {
namespace {

// Entry points resolved from the shared library; strerror is only used for messages.
struct PulseApi {
  decltype(&pa_simple_new) simpleNew = nullptr;
  decltype(&pa_simple_write) write = nullptr;
  decltype(&pa_simple_free) free = nullptr;
  const char* (*strerror)(int) = nullptr;
};

bool LoadPulse(PulseApi& api, std::string& error) {
  // Shares the handle the X11 window may already have loaded at start-up.
  void* library = x11::LoadSoundLibrary();
  if (library == nullptr) {
    error = "no PulseAudio client library (libpulse-simple.so.0)";
    return false;
  }
  api.simpleNew = reinterpret_cast<decltype(api.simpleNew)>(dlsym(library, "pa_simple_new"));
  api.write = reinterpret_cast<decltype(api.write)>(dlsym(library, "pa_simple_write"));
  api.free = reinterpret_cast<decltype(api.free)>(dlsym(library, "pa_simple_free"));
  api.strerror = reinterpret_cast<decltype(api.strerror)>(dlsym(library, "pa_strerror"));
  // The three stream functions are required; pa_strerror may be missing.
  if (api.simpleNew && api.write && api.free) return true;
  error = "the PulseAudio client library lacks its simple API";
  return false;
}

class PulseVoice final : public AudioVoice {
 public:
  explicit PulseVoice(const VoiceDesc& desc) : AudioVoice(desc) {}
  // The thread is stopped and joined first: it may be blocked in a write for up to a buffer, and
  // only after the join is it certain the thread no longer uses the stream freed below.
  ~PulseVoice() override {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (stream_ != nullptr) api_.free(stream_);
  }

  bool Open(std::string& error) {
    if (!LoadPulse(api_, error)) return false;
    // Signed 16-bit little-endian stereo, so one frame is 4 bytes.
    const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(Desc().sampleRate), 2};
    // One device buffer in bytes: 1024 frames give 4096 bytes, and tlength then 8192.
    const uint32_t bytes = static_cast<uint32_t>(Desc().deviceFrames) * 4;
    pa_buffer_attr attr{};
    // A value of -1 leaves the choice to the server.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = 2 * bytes;  // what the server holds ahead of the ear: two device buffers
    attr.prebuf = static_cast<uint32_t>(-1);
    // The server asks for data in whole device buffers, matching what Run writes.
    attr.minreq = bytes;
    attr.fragsize = static_cast<uint32_t>(-1);
    int code = 0;
    stream_ = api_.simpleNew(nullptr, "fx", PA_STREAM_PLAYBACK, nullptr, "fx", &format, nullptr, &attr, &code);
    if (stream_ == nullptr) {
      error = std::string("no sound server: ") + (api_.strerror ? api_.strerror(code) : "PulseAudio refused");
      return false;
    }
    // Set before the thread starts so Run's loop does not end at once.
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  // Each control call holds the mutex Run takes while pulling, so the voice's state never changes
  // in the middle of a buffer.
  void Submit(const PcmSource& source) override {
    std::lock_guard<std::mutex> lock(mutex_);
    AudioVoice::Submit(source);
  }
  void Start() override {
    std::lock_guard<std::mutex> lock(mutex_);
    AudioVoice::Start();
  }
  void Stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    AudioVoice::Stop();
  }
  void Flush() override {
    std::lock_guard<std::mutex> lock(mutex_);
    AudioVoice::Flush();
  }

 private:
  void Run() {
    // Interleaved stereo: two samples per frame.
    std::vector<int16_t> buffer(static_cast<size_t>(Desc().deviceFrames) * 2);
    while (running_) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Pulled under the lock, written outside it, so a write blocking at the device's pace
        // never holds up Submit, Start, Stop or Flush.
        Pull(buffer.data(), Desc().deviceFrames);
      }
      int code = 0;
      // A write error ends the thread and the sound for good; running_ stays true and the
      // destructor still joins.
      if (api_.write(stream_, buffer.data(), buffer.size() * sizeof(int16_t), &code) < 0) break;
    }
  }

  PulseApi api_;
  pa_simple* stream_ = nullptr;
  std::mutex mutex_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// Set by the first successful open and never cleared.
std::atomic<bool> opened{false};

}  // namespace

namespace x11 {

// A failed dlopen is not retried: every later call returns the same null.
void* LoadSoundLibrary() {
  // Once per process; the library stays loaded.
  static void* const library = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
  return library;
}

}  // namespace x11

// Null with error set when the library or the server is missing; on success the thread is already
// running.
std::unique_ptr<AudioVoice> OpenSoundVoice(const VoiceDesc& desc, std::string& error) {
  auto voice = std::make_unique<PulseVoice>(desc);
  if (!voice->Open(error)) return nullptr;
  opened = true;
  return voice;
}

// Empty until some voice has opened.
std::string CurrentAudioDriver() { return opened ? "pulseaudio" : ""; }

}  // namespace fx::platform
