// Translations kept as files (shader_store.h): recorded by the Linux tests,
// replayed by the Windows tests. A file of its own, so that the players, which
// link the stored-shader reader, carry none of this.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/gfx/shader_store.h"

namespace fx::platform::gfx {

namespace {
uint64_t Fnv(const void* data, size_t n, uint64_t h) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}
}  // namespace

uint64_t TranslationKey(std::string_view source, ShaderStage stage, std::string_view entryPoint, bool lineDirectives) {
  // The text, a NUL (which no text holds), the entry point, then stage and form.
  const uint8_t nul = 0, form[2] = {static_cast<uint8_t>(stage), static_cast<uint8_t>(lineDirectives)};
  uint64_t h = Fnv(source.data(), source.size(), 0xcbf29ce484222325ull);
  h = Fnv(entryPoint.data(), entryPoint.size(), Fnv(&nul, 1, h));
  return Fnv(form, 2, h);
}

namespace {
std::filesystem::path TranslationFile(const std::string& folder, uint64_t key) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.fxsh", static_cast<unsigned long long>(key));
  return std::filesystem::path(folder) / name;
}
}  // namespace

void RecordTranslation(const std::string& folder, uint64_t key, const ShaderCode& code) {
  const StoredShader entry{key, code, 0};
  const std::vector<uint8_t> bytes = WriteShaderStore(std::span<const StoredShader>(&entry, 1));
  const std::filesystem::path path = TranslationFile(folder, key);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // Written whole and renamed: test processes running side by side record the same texts.
  const std::filesystem::path part = path.string() + "." + std::to_string(std::random_device{}()) + ".part";
  {
    std::ofstream out(part, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return;
  }
  std::filesystem::rename(part, path, ignored);
}

bool ReplayTranslation(const std::string& folder, uint64_t key, ShaderCode& code) {
  std::ifstream in(TranslationFile(folder, key), std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<StoredShader> entries;
  if (!ReadShaderStore(bytes, entries, nullptr) || entries.size() != 1 || entries[0].key != key) return false;
  code = entries[0].code;
  return true;
}

}  // namespace fx::platform::gfx
