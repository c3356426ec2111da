// fx_render_dump: the pictures and the sound of a project as the player's own
// frame step makes them offscreen, written as raw files, so that two builds
// (Linux and Windows) can be compared byte for byte.
//
//   fx_render_dump PROJECT.fxp STORED_SHADERS OUT_DIR WIDTH HEIGHT FRAMES EVERY AUDIO_FRAMES
//
// Plays FRAMES frames from frame 0 at WIDTH x HEIGHT and writes every EVERY-th
// picture as OUT_DIR/frame_NNNNNN.rgba (rows from the top, 8-bit RGBA); then
// writes the sound of audio frames 0 .. AUDIO_FRAMES - 1 as OUT_DIR/audio.pcm
// (16-bit little-endian stereo). STORED_SHADERS: one zstd frame of a shader
// store (fxtool pack --stored-shaders), so no translator is needed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/carried_project.h"
#include "app/offline.h"
#include "gpu/render_device.h"
#include "gpu/shaders.h"
#include "platform/gfx/shader_store.h"
#include "program/validate.h"

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteAll(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "fx_render_dump: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) return Fail("usage: fx_render_dump PROJECT.fxp STORED_SHADERS OUT_DIR WIDTH HEIGHT FRAMES EVERY AUDIO_FRAMES");
  const std::vector<uint8_t> project = ReadAll(argv[1]);
  const std::vector<uint8_t> packedShaders = ReadAll(argv[2]);
  const std::filesystem::path out = argv[3];
  const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  const int frames = std::atoi(argv[6]), every = std::max(std::atoi(argv[7]), 1), audioFrames = std::atoi(argv[8]);
  if (project.empty() || !fx::ValidateProject(project).Ok()) return Fail(std::string(argv[1]) + " is no playable project");
  std::vector<uint8_t> storeBytes;
  std::vector<fx::platform::gfx::StoredShader> stored;
  std::string error;
  if (!fx::DecompressStored(packedShaders, storeBytes) || !fx::platform::gfx::ReadShaderStore(storeBytes, stored, &error))
    return Fail(std::string(argv[2]) + " holds no stored shaders " + error);
  std::filesystem::create_directories(out);

  // Pictures on OpenGL; the sound on the null device, which draws nothing and
  // gives the same sound much sooner.
  auto load = [&](fx::OfflinePlayer& player) {
    player.Load(project, 0);
    int crashSignal = 0;
    return fx::UseStoredShaders(player.engine().translations, fx::StartShaderTexts(project), stored, &error,
                                &crashSignal);
  };
  bool written = true;
  if (frames > 0) {
    fx::OfflinePlayer player;
    if (!player.UseGraphics(width, height, error) || !load(player)) return Fail(error);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    auto& device = *player.engine().gpu.render.device;
    player.RenderPictures(frames, [&](int32_t index) {
      if (index % every != 0) return true;
      device.ReadTexture(device.BackBuffer(), 0, 0, fx::platform::gfx::ReadType::UInt8, rgba.data(), rgba.size());
      char name[32];
      std::snprintf(name, sizeof name, "frame_%06d.rgba", index);
      written = written && WriteAll(out / name, rgba.data(), rgba.size());
      return written;
    });
  }
  fx::OfflinePlayer sound;
  if (!load(sound)) return Fail(error);
  sound.RenderAudio(audioFrames);
  const std::span<const int16_t> pcm = sound.Pcm(0, audioFrames);
  written = written && WriteAll(out / "audio.pcm", pcm.data(), pcm.size_bytes());
  return written ? 0 : Fail("cannot write into " + out.string());
}
