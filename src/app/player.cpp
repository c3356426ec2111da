#include "app/player.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/carried_project.h"
#include "platform/out_of_memory.h"
#include "app/timeline.h"
#include "audio/playback.h"
#include "gpu/render_device.h"
#include "platform/audio_voice.h"
#include "platform/clock.h"
#include "platform/gfx/device.h"
#include "platform/gfx/shader_code.h"
#include "platform/gfx/shader_store.h"
#include "gpu/shaders.h"
#include "platform/window.h"
#include "app/engine.h"
#include "program/validate.h"

namespace fx {
namespace {

std::string DescribeProblems(const Validation& check) {
  std::string text = "The project cannot be played:";
  for (const Problem& p : check.Errors()) text += "\n" + p.ToString();
  return text;
}

// The stored shaders as the engine's translations of the texts the project compiles.
bool UseStoredShaders(Engine& engine, std::span<const uint8_t> project, std::span<const uint8_t> stored,
                      std::string& error, int& crashSignal) {
  std::vector<uint8_t> bytes;
  std::vector<platform::gfx::StoredShader> shaders;
  // None stored serves a project that compiles no shader.
  if (!stored.empty() && !DecompressStored(stored, bytes)) {
    error = "its stored shaders are damaged";
    return false;
  }
  if (!stored.empty() && !platform::gfx::ReadShaderStore(bytes, shaders, &error)) return false;
  return UseStoredShaders(engine.translations, StartShaderTexts(project), shaders, &error, &crashSignal);
}

// What a device and its driver take at least: a failure to make one with less
// than this left is out of memory.
constexpr size_t kDeviceReserveBytes = size_t{96} << 20;

}  // namespace

int RunPlayer(std::span<const uint8_t> project, const PlayerOptions& options) {
  platform::ExitOnOutOfMemory(options.name, kExitOutOfMemory);
  platform::WindowDesc desc;
  desc.fullscreen = options.fullscreen;
  desc.width = options.width;
  desc.height = options.height;
  std::unique_ptr<platform::Window> window = platform::Window::Create(desc);
  if (!window) {
    // No box can be shown without a window: standard error is all there is.
    std::fprintf(stderr, "%s: no window can be opened: %s\n", options.name, platform::LastError().c_str());
    return kExitNoWindow;
  }

  auto engine = std::make_unique<Engine>();
  engine->window = window.get();
  platform::gfx::DeviceDesc deviceDesc;
  deviceDesc.window = window->Handle();
  deviceDesc.noVsync = !options.vsync;
  if (!options.pictures) deviceDesc.kind = platform::gfx::DeviceKind::Null;
  std::string deviceError;
  std::unique_ptr<platform::gfx::GraphicsDevice> device = platform::gfx::CreateGraphicsDevice(deviceDesc, &deviceError);
  // A driver that cannot be loaded or set up for want of memory fails like a
  // driver that has no OpenGL 4.5: out of memory is said as such, with no
  // message box to wait in.
  if (!device) platform::ExitIfOutOfMemory(kDeviceReserveBytes);
  const int deviceResult = StartRenderDevice(*engine, std::move(device), deviceError);

  if (options.compressedProject) {
    const int64_t size = DecompressProject(project, engine->ProjectStart(), kProjectBufferSize);
    if (size < 0) {
      platform::ShowMessage(window.get(), "The project cannot be played: its stored form is damaged", "project error");
      return kExitInvalidProject;
    }
    project = {engine->ProjectStart(), static_cast<size_t>(size)};
  }
  const Validation check = ValidateProject(project);
  if (!check.Ok()) {
    platform::ShowMessage(window.get(), DescribeProblems(check), "project error");
    return kExitInvalidProject;
  }
  LoadProject(*engine, project);
  engine->gpu.shaders.errorSink = options.shaderErrors;
  if (options.translations != nullptr) engine->translations.texts = options.translations->texts;
  engine->translations.translate = options.translate;
  if (options.translate == nullptr) {
    std::string error;
    int crashSignal = 0;
    if (!UseStoredShaders(*engine, project, options.storedShaders, error, crashSignal)) {
      platform::ShowMessage(window.get(), "The project cannot be played: " + error, "project error");
      return kExitInvalidProject;
    }
    // The shader compiler crashed on one of the project's shaders when it was
    // packed: refused as a project the checks refuse, as a player that
    // translates refuses it when the compiler crashes in it (no message box).
    if (crashSignal != 0) {
      std::fprintf(stderr,
                   "project error: The project cannot be played: the shader compiler crashed on one of its "
                   "shaders (signal %d)\n",
                   crashSignal);
      return kExitInvalidProject;
    }
  }
  engine->timeline.basePosition = options.startFrame + options.startInside;

  platform::SystemTickSource ticks;
  engine->ticks = &ticks;
  if (!StartClock(*engine)) platform::ShowMessage(window.get(), "timer fail", "");
  // A device that could not start has said why; the player cannot show anything.
  if (deviceResult != 0) return kExitNoDevice;

  // Without an audio device the player runs silently: a voice nothing pulls.
  // Declared after the engine, the voice stops reading its buffer first.
  std::string audioError;
  std::unique_ptr<platform::AudioVoice> voice = platform::OpenSoundVoice(platform::VoiceDesc{}, audioError);
  const bool audioDevice = voice != nullptr;
  if (!audioDevice) voice = std::make_unique<platform::AudioVoice>();
  engine->audio.voice = voice.get();
  StartAudioOutput(*engine);

  window->HideCursor();
  bool quit = false;
  int64_t frames = 0;
  double longestGapMs = 0.0, lastFrameMs = 0.0;
  while (!quit) {
    if (window->EscapePressed()) break;
    if (ClockMs(*engine) * 0.001 >= options.timeLimitSeconds) break;
    quit = window->PumpMessages();
    if (!FrameStep(*engine)) continue;
    // Not across the first three frames: they also compile shaders and start the sound.
    if (frames++ > 2) longestGapMs = std::max(longestGapMs, engine->timeline.lastFrameMs - lastFrameMs);
    lastFrameMs = engine->timeline.lastFrameMs;
  }
  if (options.report != nullptr) {
    options.report->audioDevice = audioDevice;
    options.report->audioDriver = audioDevice ? platform::CurrentAudioDriver() : "";
    options.report->soundDevice = platform::IsSoundDeviceDriver(options.report->audioDriver);
    options.report->music = voice->WroteAny();
    options.report->lateAudioBlocks = voice->LateBlocks();
    options.report->firstLateAudioBlock = voice->FirstLateBlock();
    options.report->audioBlocksPlayed = voice->PlayedFrames() / kBlockFrames;
    options.report->frames = frames;
    options.report->seconds = ClockMs(*engine) * 0.001;
    options.report->longestFrameGapMs = longestGapMs;
  }
  return 0;
}

}  // namespace fx
