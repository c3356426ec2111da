// fxtool pack: a stand-alone player that carries a project: the player stub
// fxtool carries (the player built without a project) with the project
// appended as a trailer the player finds at start. Nothing is compiled or
// linked, so pack needs neither the build tree nor a compiler.
#include <cstdio>
#include <filesystem>

#include <zstd.h>

#include "app/carried_project.h"
#include "tools/commands.h"
#include "tools/project_file.h"

extern "C" const uint8_t fxPlayerStubData[];
extern "C" const uint64_t fxPlayerStubSize;

namespace fx::tools {
namespace {

namespace fs = std::filesystem;

constexpr OptionDesc kOptions[] = {
    {"-o", "PLAYER", "the executable to write (default: FILE without its extension)"},
};

// The player stub, out of its zstd frame; empty when the frame is damaged.
std::vector<uint8_t> PlayerStub() {
  const unsigned long long size = ZSTD_getFrameContentSize(fxPlayerStubData, fxPlayerStubSize);
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) return {};
  std::vector<uint8_t> stub(size);
  const size_t got = ZSTD_decompress(stub.data(), stub.size(), fxPlayerStubData, fxPlayerStubSize);
  if (ZSTD_isError(got) || got != size) stub.clear();
  return stub;
}

int Pack(const Args& args) {
  const std::string& input = args.positional[0];
  const fs::path out = fs::absolute(args.Text("-o").value_or(fs::path(input).replace_extension().string()));
  ProjectFile file;
  if (!LoadProjectFile(kPackCommand.name, input, file)) return 1;
  const std::vector<uint8_t> stored = CompressProject(file.bytes);
  if (stored.empty()) {
    Fail(kPackCommand, "cannot compress the project");
    return 1;
  }
  std::vector<uint8_t> player = PlayerStub();
  if (player.empty()) {
    Fail(kPackCommand, "the player stub inside this fxtool is damaged");
    return 1;
  }
  const std::vector<uint8_t> trailer = ProjectTrailer(stored);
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
