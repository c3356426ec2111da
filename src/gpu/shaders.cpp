/*
 * Compiles ShaderDef commands into per-slot device shaders. A shader's text is assembled from the
 * sources its //include lines name, followed by its own source. The FNV-1a hash of that text keys
 * both the slot's "already compiled" check and the translation cache. Translations come from a
 * translator callback, from a ShaderCache when one is set, or from stored translations.
 * UseStoredShaders loads stored translations into the cache after checking them against the texts
 * StartShaderTexts rebuilds from the command stream. MapShaderMessages turns line numbers in the
 * assembled text back into piece names and local lines.
 */
#include "gpu/shaders.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gpu/shader_cache.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "gpu/gpu_context.h"
#include "program/schema.h"
#include "program/validate.h"

namespace fx {
namespace {

constexpr int kSourceOffset = cmd::ShaderDef::source.offset;

// Include names are ASCII letters and digits only, so an underscore or any other character ends a
// name.
bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether a 32-byte name field holds exactly this name (no string is made).
bool NameEquals(const char* field, std::string_view name) {
  // A name that fills all 32 bytes has no terminator and is compared in full.
  const void* end = std::memchr(field, 0, kNameBytes);
  const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : kNameBytes;
  return std::string_view(field, length) == name;
}

// The source field of a ShaderDef, up to its terminator (never past the field).
std::string_view SourceField(const char* source) {
  const void* end = std::memchr(source, 0, kShaderTextBytes);
  return {source, end ? static_cast<size_t>(static_cast<const char*>(end) - source) : kShaderTextBytes};
}

const CompiledText& Translate(TranslationCache& cache, uint64_t hash, const std::string& text) {
  using namespace platform::gfx;
  if (auto found = cache.texts.find(hash); found != cache.texts.end()) return found->second;
  // A full cache is emptied all at once before adding, so it never holds more than
  // kTranslationCacheEntries texts. Texts dropped this way are translated again when next used.
  if (cache.texts.size() >= kTranslationCacheEntries) cache.texts.clear();
  ++cache.compiles;
  CompiledText compiled;
  if (cache.translate == nullptr) {
    // Only a stored translation can serve here; the player checked at load that every text has one.
    compiled.vertex.messages = "source: error: no translation of this shader is stored";
  } else {
    compiled.vertex = cache.translate(text, ShaderStage::Vertex, "VS", false);
    // The pixel stage is translated only when the vertex stage succeeded.
    if (compiled.vertex.ok) compiled.pixel = cache.translate(text, ShaderStage::Pixel, "PS", false);
  }
  return cache.texts.emplace(hash, std::move(compiled)).first->second;
}

void CompileShader(GpuContext& engine, int slot, const char* source) {
  using namespace platform::gfx;
  TranslationCache& cache = engine.translations;
  // The assembled text reuses the cache's string buffer instead of a new string per command.
  AssembleShaderSource(std::span<const char* const>(engine.interp.shaderNameList, engine.interp.shaderCount), source,
                       cache.assembled);
  const uint64_t hash = ShaderTextHash(cache.assembled);
  ShaderSlot& s = engine.gpu.shaders.slots[slot];
  // The same text compiles to the same code: the slot already holds its result.
  if (s.compiled && s.textHash == hash) return;
  // The hash is recorded before compiling, so a text that fails is not tried again until the
  // slot's text changes.
  s.compiled = true;
  s.textHash = hash;
  gfx::GraphicsDevice* device = engine.gpu.render.device.get();
  const ShaderErrorSink& sink = engine.gpu.shaders.errorSink;
  auto failed = [&](ShaderStage stage, std::string_view messages) {  // compile errors keep the slot as it was
    if (sink.compileFailed) sink.compileFailed(sink.context, engine, slot, source, stage, messages);
  };
  // With a cache, the slot only borrows the handles; its old shaders are overwritten and not
  // released here.
  if (engine.gpu.shaderCache != nullptr) {
    // A player that reloads keeps the device's programs by their text: they belong
    // to its cache, not to the slot.
    const CompiledShader& c = engine.gpu.shaderCache->Get(*device, cache.assembled, cache.translate);
    if (!c.vertexOk) return failed(ShaderStage::Vertex, c.vertexMessages);
    s.vertexShader = c.vertexShader;
    if (!s.vertexShader) {
      SetTitle(engine, "vs fail");
      return;
    }
    if (!c.pixelOk) return failed(ShaderStage::Pixel, c.pixelMessages);
    s.pixelShader = c.pixelShader;
    if (!s.pixelShader) SetTitle(engine, "ps fail");
    return;
  }

  const CompiledText& code = Translate(cache, hash, cache.assembled);
  if (!code.vertex.ok) return failed(ShaderStage::Vertex, code.vertex.messages);
  // The old vertex shader is released only after the new translation succeeded.
  if (s.vertexShader) device->ReleaseShader(s.vertexShader);
  s.vertexShader = device->CreateShader(code.vertex);
  if (!s.vertexShader) {
    SetTitle(engine, "vs fail");
    return;
  }
  // No input layout exists here: vertex shaders read only the vertex and instance index.
  if (!code.pixel.ok) return failed(ShaderStage::Pixel, code.pixel.messages);
  if (s.pixelShader) device->ReleaseShader(s.pixelShader);
  s.pixelShader = device->CreateShader(code.pixel);
  if (!s.pixelShader) SetTitle(engine, "ps fail");
}

}  // namespace

void AssembleShaderSource(std::span<const char* const> nameList, const char* source, std::string& text,
                          std::vector<ShaderPiece>* pieces) {
  const std::string_view own = SourceField(source);
  text.assign("  ");  // one space before the included sources and one they start with
  size_t line = 1;
  auto append = [&](std::string_view name, std::string_view part) {
    if (pieces) pieces->push_back({std::string(name), line});
    text += part;
    line += static_cast<size_t>(std::count(part.begin(), part.end(), '\n'));
  };
  IncludeDirective include;
  // Only the shader's own source is scanned, so includes inside included sources are not followed.
  // Unknown names are skipped, the first matching name wins, and a name included twice is appended
  // twice.
  for (size_t from = 0; NextInclude(own, from, include);) {
    const std::string_view name = include.name;
    for (const char* field : nameList) {
      if (NameEquals(field, name)) {
        append(name, SourceField(ShaderSourceOf(field)));
        break;
      }
    }
  }
  // The own source gets an empty name, which MapShaderMessages reports under ownName.
  append("", own);
}

std::string AssembleShaderSource(std::span<const char* const> nameList, const char* source,
                                 std::vector<ShaderPiece>* pieces) {
  std::string text;
  AssembleShaderSource(nameList, source, text, pieces);
  return text;
}

std::string AssembleShaderSource(const GpuContext& engine, const char* source) {
  return AssembleShaderSource(
      std::span<const char* const>(engine.interp.shaderNameList, engine.interp.shaderCount), source);
}

// Only spaces, not tabs, may separate the directive from the name, and the name may be empty.
// `from` moves past the name so the next call continues from there.
bool NextInclude(std::string_view source, size_t& from, IncludeDirective& directive) {
  static constexpr std::string_view kDirective = "//include";
  size_t at = source.find(kDirective, from);
  if (at == std::string_view::npos) return false;
  directive.at = at;
  at += kDirective.size();
  while (at < source.size() && source[at] == ' ') ++at;
  size_t end = at;
  while (end < source.size() && IsNameChar(source[end])) ++end;
  directive.name = source.substr(at, end - at);
  from = end;
  return true;
}

uint64_t ShaderTextHash(std::string_view text) {
  // These are the 64-bit FNV-1a offset basis and prime.
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (const char c : text) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h;
}

// This steps from a ShaderDef's name field to the source field of the same command by their offset
// difference. It holds only for pointers into a ShaderDef's name field.
const char* ShaderSourceOf(const char* nameField) { return nameField + (kSourceOffset - cmd::ShaderDef::name.offset); }

std::string MapShaderMessages(std::string_view messages, const std::vector<ShaderPiece>& pieces,
                              const std::string& ownName) {
  std::string out;
  while (!messages.empty()) {
    const size_t end = messages.find('\n');
    std::string_view line = messages.substr(0, end);
    messages = end == std::string_view::npos ? std::string_view{} : messages.substr(end + 1);
    if (line.empty()) continue;
    // "source:LINE: text" names a line of the assembled text: find its piece.
    size_t number = 0;
    const size_t colon = line.find(':');
    size_t digits = colon == std::string_view::npos ? 0 : colon + 1;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
      number = number * 10 + static_cast<size_t>(line[digits++] - '0');
    // Lines without a positive number followed by ':' after the first colon are passed on whole
    // under ownName.
    if (number == 0 || digits >= line.size() || line[digits] != ':') {
      out += ownName + ": " + std::string(line) + "\n";
      continue;
    }
    const ShaderPiece* piece = nullptr;
    for (const ShaderPiece& p : pieces)
      if (p.firstLine <= number) piece = &p;
    const std::string name = piece == nullptr || piece->name.empty() ? ownName : piece->name;
    const size_t local = piece == nullptr ? number : number - piece->firstLine + 1;
    out += name + ":" + std::to_string(local) + ":" + std::string(line.substr(digits + 1)) + "\n";
  }
  return out;
}

std::vector<std::string> StartShaderTexts(std::span<const uint8_t> stream) {
  // The declaration pass's name list and slot counter (program/interpreter.cpp),
  // which counts in 8 bits: past slot 254 it skips 255 and starts again at 0.
  std::vector<std::string> texts;
  std::vector<const char*> names;
  decltype(Interpreter::nextShaderSlot) slot = 0;
  for (size_t at = 0; at < stream.size() && stream[at] != kEnd;) {
    const uint8_t* p = stream.data() + at;
    if (*p == kShaderDef) {
      // Names stop growing at kMaxShaders. Every ShaderDef still advances the slot counter, but
      // only slots below kShaderSlots get a text.
      if (static_cast<int>(names.size()) < kMaxShaders) names.push_back(reinterpret_cast<const char*>(At(p, cmd::ShaderDef::name)));
      if (slot++ < kShaderSlots) texts.push_back(AssembleShaderSource(names, reinterpret_cast<const char*>(p + kSourceOffset)));
    }
    const int32_t size = Describe(*p).size;
    // An unknown or zero-size command ends the walk instead of looping on it.
    if (size <= 0) break;
    at += static_cast<size_t>(size);
  }
  return texts;
}

// Each text needs a stored vertex entry and, when that compiled, a stored pixel entry, and every
// stored entry must be used by some text. Only then is anything copied into the cache, so a
// failure leaves the cache unchanged. crashSignal reports the first nonzero signal among the
// entries looked up.
bool UseStoredShaders(TranslationCache& cache, std::span<const std::string> texts,
                      std::span<const platform::gfx::StoredShader> stored, std::string* error, int* crashSignal) {
  using namespace platform::gfx;
  std::unordered_map<uint64_t, const StoredShader*> byKey;
  for (const StoredShader& s : stored) byKey.emplace(s.key, &s);
  std::vector<bool> used(stored.size(), false);
  *crashSignal = 0;
  auto find = [&](const std::string& text, ShaderStage stage, size_t slot) -> const StoredShader* {
    const auto it = byKey.find(StoredShaderKey(text, stage));
    // An entry found under the key but holding the other stage counts as a mismatch.
    if (it == byKey.end() || it->second->code.stage != stage) {
      *error = "its stored shaders do not match its shaders (shader " + std::to_string(slot) + ", " +
               (stage == ShaderStage::Vertex ? "vertex" : "pixel") + " stage)";
      return nullptr;
    }
    used[static_cast<size_t>(it->second - stored.data())] = true;
    if (it->second->crashSignal != 0 && *crashSignal == 0) *crashSignal = it->second->crashSignal;
    return it->second;
  };
  std::unordered_map<uint64_t, CompiledText> texts_;
  for (size_t i = 0; i < texts.size(); ++i) {
    CompiledText compiled;
    const StoredShader* vertex = find(texts[i], ShaderStage::Vertex, i);
    if (vertex == nullptr) return false;
    compiled.vertex = vertex->code;
    if (vertex->code.ok) {
      const StoredShader* pixel = find(texts[i], ShaderStage::Pixel, i);
      if (pixel == nullptr) return false;
      compiled.pixel = pixel->code;
    }
    // Keyed by ShaderTextHash, as Translate looks them up. A duplicate text keeps its first entry.
    texts_.emplace(ShaderTextHash(texts[i]), std::move(compiled));
  }
  for (size_t i = 0; i < used.size(); ++i)
    if (!used[i]) {
      *error = "its stored shaders hold one that none of its shaders compiles";
      return false;
    }
  // Stored translations replace any translation already cached under the same hash.
  for (auto& [hash, compiled] : texts_) cache.texts.insert_or_assign(hash, std::move(compiled));
  return true;
}

void ShaderDefCommand(GpuContext& engine) {
  Interpreter& in = engine.interp;
  // ShaderDef acts only in the declaration pass. Each one takes the next slot number, even past
  // kShaderSlots, where nothing is compiled.
  if (!in.declarationPass) return;
  const int slot = in.nextShaderSlot++;
  if (slot >= kShaderSlots) return;
  const uint8_t* cmd = in.cursor;
  const bool firstFrame = in.walkStart == engine.ProjectStart();
  // On the first frame every ShaderDef compiles, include-only ones too. Later, include-only
  // shaders and slots already complete are skipped.
  if (!firstFrame && (Read(cmd, cmd::ShaderDef::includeOnly) == 1 || engine.gpu.shaders.slots[slot].Complete())) return;
  CompileShader(engine, slot, reinterpret_cast<const char*>(cmd + kSourceOffset));
}

}  // namespace fx
