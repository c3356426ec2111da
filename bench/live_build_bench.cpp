// fxtool live's build of the bundled show when nothing changed since the last
// one (every shader found in the cache): what a save costs before any compile.
// Needs an X display for its OpenGL device.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "gpu/shader_cache.h"
#include "platform/gfx/device.h"
#include "tools/live_build.h"

namespace {

void BM_LiveBuildOfTheShow(benchmark::State& state) {
  using namespace fx::platform::gfx;
  DeviceDesc desc;
  desc.kind = DeviceKind::OpenGL;
  desc.width = 16;
  desc.height = 16;
  desc.noVsync = true;
  std::string error;
  std::unique_ptr<GraphicsDevice> device = CreateGraphicsDevice(desc, &error);
  if (!device) {
    state.SkipWithError(("no OpenGL device: " + error).c_str());
    return;
  }
  fx::ShaderCache shaders;
  const std::string show = FX_SOURCE_DIR "/project/show.fxs";
  if (!fx::tools::BuildProject(show, *device, shaders).Ok()) {
    state.SkipWithError("the show does not build");
    return;
  }
  for (auto _ : state) {
    fx::tools::LiveBuild build = fx::tools::BuildProject(show, *device, shaders);
    benchmark::DoNotOptimize(build.project.data());
  }
}
BENCHMARK(BM_LiveBuildOfTheShow)->Unit(benchmark::kMillisecond);

}  // namespace
