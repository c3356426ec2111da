// Projects built with the stream builder and run frame by frame on a started
// render device (recording or OpenGL), with helpers to find what was recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/render_device.h"
#include "testing/recording_device.h"
#include "app/engine.h"
#include "testing/stream_builder.h"
#include "program/validate.h"

namespace fx::testing {

namespace gfx = platform::gfx;

// A complete shader slot: a vertex and a pixel shader that write constants.
inline constexpr const char* kPlainShader = R"(
float4 VS(uint id : SV_VertexID) : SV_Position { return float4(0, 0, 0.5, 1); }
float4 PS() : SV_Target0 { return float4(1, 0, 0, 1); })";
inline constexpr const char* kOtherPixelShader = R"(
float4 VS(uint id : SV_VertexID) : SV_Position { return float4(0, 0, 0.5, 1); }
float4 PS() : SV_Target0 { return float4(0, 1, 0, 1); })";
inline constexpr const char* kVertexOnlyShader = R"(
float4 VS(uint id : SV_VertexID) : SV_Position { return float4(0, 0, 0.5, 1); })";

class RenderProject {
 public:
  explicit RenderProject(gfx::DeviceKind kind = gfx::DeviceKind::Recording, int width = 1280, int height = 720) {
    engine.translations.translate = gfx::TranslateHlsl;
    started = StartRenderDevice(engine, gfx::CreateTestDevice({.kind = kind, .width = width, .height = height})) == 0;
  }

  // Loads a stream that the load-time checks let play (warnings allowed).
  void Load(const StreamBuilder& b) {
    const std::vector<uint8_t> bytes = b.Bytes();
    const Validation v = ValidateProject(bytes);
    for (const Problem& p : v.Errors()) ADD_FAILURE() << p.ToString();
    LoadProject(engine, bytes);
  }
  // Loads a stream the load-time checks may refuse (to run faults all the same).
  void LoadUnchecked(const StreamBuilder& b) { LoadProject(engine, b.Bytes()); }

  // Runs one frame, recording only its calls.
  void Run() {
    if (engine.gpu.render.device->Kind() == gfx::DeviceKind::Recording) Recorder().ClearCalls();
    RunFrame(engine);
  }

  gfx::RecordingDevice& Recorder() { return static_cast<gfx::RecordingDevice&>(*engine.gpu.render.device); }
  gfx::GraphicsDevice& Device() { return *engine.gpu.render.device; }

  // The recorded calls whose text begins with prefix, in order.
  std::vector<const gfx::RecordedCall*> Calls(std::string_view prefix) {
    std::vector<const gfx::RecordedCall*> out;
    for (const gfx::RecordedCall& c : Recorder().Calls())
      if (std::string_view(c.text).substr(0, prefix.size()) == prefix) out.push_back(&c);
    return out;
  }
  std::vector<std::string> Texts(std::string_view prefix) {
    std::vector<std::string> out;
    for (const gfx::RecordedCall* c : Calls(prefix)) out.push_back(c->text);
    return out;
  }
  // The uploads of one buffer, in order.
  std::vector<const gfx::RecordedCall*> Uploads(gfx::BufferId buffer) {
    return Calls("UpdateBuffer(buffer " + std::to_string(buffer.id) + ")");
  }

  const RenderTarget& Target(int n) const { return engine.gpu.targets[n]; }
  const ShaderSlot& Slot(int n) const { return engine.gpu.shaders.slots[n]; }

  Engine engine;
  bool started = false;
};

inline std::vector<float> Floats(const std::vector<uint8_t>& bytes, size_t offset = 0, size_t count = 0) {
  if (count == 0) count = (bytes.size() - offset) / 4;
  std::vector<float> out(count);
  std::memcpy(out.data(), bytes.data() + offset, count * 4);
  return out;
}

inline std::string Id(uint32_t id) { return std::to_string(id); }

}  // namespace fx::testing
