// fxtool pack: a stand-alone player that carries a project: a player stub
// fxtool carries (the player built without a project, for Linux or, with
// --windows, for Windows) with the project and its shaders, translated here,
// appended as a trailer the player finds at start.
// Nothing is compiled or linked, so pack needs neither the build tree nor a
// compiler; the player needs no shader translator.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <zstd.h>

#include "app/carried_project.h"
#include "gpu/shaders.h"
#include "platform/gfx/shader_store.h"
#include "tools/commands.h"
#include "tools/project_file.h"
#include "tools/translate_child.h"

extern "C" const uint8_t fxPlayerStubData[];
extern "C" const uint64_t fxPlayerStubSize;
extern "C" const uint8_t fxWindowsPlayerStubData[];
extern "C" const uint64_t fxWindowsPlayerStubSize;

namespace fx::tools {
namespace {

namespace fs = std::filesystem;

constexpr OptionDesc kOptions[] = {
    {"-o", "PLAYER", "the executable to write (default: FILE without its extension, with .exe for --windows)"},
    {"--windows", "",
     "make a Windows player (NAME.exe, needing a Windows with an OpenGL 4.5 driver) instead of a Linux one"},
    {"--stored-shaders", "FILE",
     "write only the project's translated shaders (one zstd frame), which a player built with the project carries"},
};

// Every text the player can compile, translated as it compiles them (the pixel
// stage after a vertex stage that translates), one entry per stage and text.
std::vector<uint8_t> StoredShaders(std::span<const uint8_t> project) {
  using namespace platform::gfx;
  const std::vector<std::string> texts = StartShaderTexts(project);
  const std::vector<ChildTranslation> translated = TranslateInChild(texts, Stages::PixelAfterVertex);
  std::vector<StoredShader> entries;
  std::vector<uint64_t> keys;
  auto add = [&](const std::string& text, const ShaderCode& code, int crashSignal) {
    const uint64_t key = StoredShaderKey(text, code.stage);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return;  // a text several slots compile
    keys.push_back(key);
    entries.push_back({key, code, crashSignal});
  };
  for (size_t i = 0; i < texts.size() && i < translated.size(); ++i) {
    const ChildTranslation& t = translated[i];
    CompiledText compiled = AsCompiled(t);
    compiled.vertex.stage = ShaderStage::Vertex;
    compiled.pixel.stage = ShaderStage::Pixel;
    // A crash the player refuses the project for, as when it crashed in the player.
    const int signal = t.crashed ? (t.signal != 0 ? t.signal : -1) : 0;
    add(texts[i], compiled.vertex, t.crashed && t.crashedStage == ShaderStage::Vertex ? signal : 0);
    if (compiled.vertex.ok) add(texts[i], compiled.pixel, t.crashed && t.crashedStage == ShaderStage::Pixel ? signal : 0);
  }
  return CompressProject(WriteShaderStore(entries));
}

// A player stub, out of its zstd frame; empty when the frame is damaged or absent.
std::vector<uint8_t> PlayerStub(const uint8_t* data, uint64_t stored) {
  if (stored == 0) return {};
  const unsigned long long size = ZSTD_getFrameContentSize(data, stored);
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) return {};
  std::vector<uint8_t> stub(size);
  const size_t got = ZSTD_decompress(stub.data(), stub.size(), data, stored);
  if (ZSTD_isError(got) || got != size) stub.clear();
  return stub;
}

int Pack(const Args& args) {
  const std::string& input = args.positional[0];
  const bool windows = args.Has("--windows");
  if (windows && fxWindowsPlayerStubSize == 0) {
    Fail(kPackCommand, "this fxtool carries no Windows player (it was built without mingw-w64)");
    return 1;
  }
  const fs::path out = fs::absolute(
      args.Text("-o").value_or(fs::path(input).replace_extension(windows ? ".exe" : "").string()));
  ProjectFile file;
  if (!LoadProjectFile(kPackCommand.name, input, file)) return 1;
  const std::vector<uint8_t> shaders = StoredShaders(file.bytes);
  if (shaders.empty()) {
    Fail(kPackCommand, "cannot compress the project's shaders");
    return 1;
  }
  if (const std::optional<std::string> only = args.Text("--stored-shaders")) {
    std::string error;
    if (WriteFile(*only, shaders.data(), shaders.size(), error)) return 0;
    Fail(kPackCommand, error);
    return 1;
  }
  const std::vector<uint8_t> stored = CompressProject(file.bytes);
  if (stored.empty()) {
    Fail(kPackCommand, "cannot compress the project");
    return 1;
  }
  std::vector<uint8_t> player = windows ? PlayerStub(fxWindowsPlayerStubData, fxWindowsPlayerStubSize)
                                        : PlayerStub(fxPlayerStubData, fxPlayerStubSize);
  if (player.empty()) {
    Fail(kPackCommand, "the player stub inside this fxtool is damaged");
    return 1;
  }
  const std::vector<uint8_t> trailer = ProjectTrailer(stored, shaders);
  player.insert(player.end(), trailer.begin(), trailer.end());
  // Written beside the result and renamed over it: a player that is running
  // keeps its file, and a failed write leaves no half player.
  std::string error;
  if (!WriteFile(out.string(), player.data(), player.size(), error, 0777)) {
    Fail(kPackCommand, error);
    return 1;
  }
  return 0;
}

}  // namespace

const CommandDesc kPackCommand = {
    .name = "pack",
    .arguments = "FILE.fxp|FILE.fxs",
    .summary = "make a stand-alone player executable that carries the project and plays it as fx plays its own",
    .options = kOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = Pack,
};

}  // namespace fx::tools
