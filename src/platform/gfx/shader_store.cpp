/*
 * Turns lists of StoredShader into bytes and back, and hashes a text and stage into an entry's
 * key. Writer appends fixed-width fields least significant byte first; Reader takes them back from
 * a span and sets a flag that stays false once any read runs past the end, after which reads give
 * zeros. The layout is the magic, the entry count, each entry's fields, and finally a 64-bit
 * FNV-1a of all bytes before it. Reading checks the magic and the checksum before parsing any
 * entry, then rejects unknown enum values and any bytes missing or left over.
 */
#include "platform/gfx/shader_store.h"

#include <cstring>

namespace fx::platform::gfx {
namespace {

constexpr char kMagic[8] = {'f', 'x', 's', 'h', 'a', 'd', '0', '1'};
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Passing h chains hashes: StoredShaderKey hashes the text, then hashes the stage byte starting
// from the text's hash.
uint64_t Fnv(const uint8_t* p, size_t n, uint64_t h = kFnvOffset) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

class Writer {
 public:
  void Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  void U8(uint8_t v) { out.push_back(v); }
  // For example, 0x01020304 is written as 04 03 02 01.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // A 32-bit byte count, then the bytes with no terminator.
  void Text(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  std::vector<uint8_t> out;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : in(bytes) {}
  bool Take(size_t n, const uint8_t*& p) {
    // Subtracting never underflows, because at only grows by amounts already checked to fit.
    if (in.size() - at < n) return ok = false;
    p = in.data() + at;
    at += n;
    return true;
  }
  uint8_t U8() {
    const uint8_t* p;
    return Take(1, p) ? p[0] : 0;
  }
  uint32_t U32() {
    const uint8_t* p;
    uint32_t v = 0;
    // Rebuilds the little-endian value by starting from its last byte.
    if (Take(4, p))
      for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
    return v;
  }
  uint64_t U64() {
    const uint8_t* p;
    uint64_t v = 0;
    if (Take(8, p))
      for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
  }
  std::string Text() {
    const uint32_t n = U32();
    const uint8_t* p;
    // A length past the remaining bytes gives an empty string and clears ok.
    if (!Take(n, p)) return {};
    return std::string(reinterpret_cast<const char*>(p), n);
  }
  std::span<const uint8_t> in;
  size_t at = 0;
  bool ok = true;
};

}  // namespace

uint64_t StoredShaderKey(std::string_view assembledText, ShaderStage stage) {
  const uint8_t stageByte = static_cast<uint8_t>(stage);
  return Fnv(&stageByte, 1, Fnv(reinterpret_cast<const uint8_t*>(assembledText.data()), assembledText.size()));
}

std::vector<uint8_t> WriteShaderStore(std::span<const StoredShader> shaders) {
  Writer w;
  w.Bytes(kMagic, sizeof kMagic);
  w.U32(static_cast<uint32_t>(shaders.size()));
  for (const StoredShader& s : shaders) {
    const ShaderCode& c = s.code;
    w.U64(s.key);
    w.U8(static_cast<uint8_t>(c.stage));
    w.U8(c.ok ? 1 : 0);
    w.U32(static_cast<uint32_t>(s.crashSignal));
    w.Text(c.glsl);
    w.Text(c.messages);
    w.U32(static_cast<uint32_t>(c.constantBuffers.size()));
    for (const ConstantBufferBinding& b : c.constantBuffers) {
      w.U8(b.slot);
      w.U8(b.glBinding);
      w.U32(b.bytes);
    }
    w.U32(static_cast<uint32_t>(c.textures.size()));
    for (const TextureBinding& t : c.textures) {
      w.U8(t.unit);
      w.U8(t.textureSlot);
      // A samplerSlot of -1 is stored as 255, and reading casts it back to int8_t.
      w.U8(static_cast<uint8_t>(t.samplerSlot));
      w.U8(static_cast<uint8_t>(t.kind));
      w.U8(t.comparison ? 1 : 0);
    }
  }
  // The checksum covers the magic and every entry.
  w.U64(Fnv(w.out.data(), w.out.size()));
  return std::move(w.out);
}

bool ReadShaderStore(std::span<const uint8_t> bytes, std::vector<StoredShader>& shaders, std::string* error) {
  shaders.clear();
  auto fail = [&](const char* why) {
    if (error) *error = why;
    shaders.clear();
    return false;
  };
  // 12 is the count's 4 bytes plus the checksum's 8, so a store with no entries is exactly 20
  // bytes.
  if (bytes.size() < sizeof kMagic + 12 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return fail("its stored shaders are not there");
  const size_t body = bytes.size() - 8;
  Reader sum(bytes.subspan(body));
  if (sum.U64() != Fnv(bytes.data(), body)) return fail("its stored shaders do not match their checksum");
  Reader r(bytes.first(body));
  // Skips the magic, which was already compared.
  r.at = sizeof kMagic;
  const uint32_t count = r.U32();
  // Stops early once a read runs short; the check after the loop then rejects the store.
  for (uint32_t i = 0; i < count && r.ok; ++i) {
    StoredShader s;
    ShaderCode& c = s.code;
    s.key = r.U64();
    const uint8_t stage = r.U8();
    // An unknown stage rejects the whole store, and fail empties what was read so far.
    if (stage > static_cast<uint8_t>(ShaderStage::Pixel)) return fail("its stored shaders name an unknown stage");
    c.stage = static_cast<ShaderStage>(stage);
    c.ok = r.U8() != 0;
    s.crashSignal = static_cast<int>(r.U32());
    c.glsl = r.Text();
    c.messages = r.Text();
    const uint32_t buffers = r.U32();
    for (uint32_t b = 0; b < buffers && r.ok; ++b) {
      ConstantBufferBinding binding;
      binding.slot = r.U8();
      binding.glBinding = r.U8();
      binding.bytes = r.U32();
      c.constantBuffers.push_back(binding);
    }
    const uint32_t textures = r.U32();
    for (uint32_t t = 0; t < textures && r.ok; ++t) {
      TextureBinding binding;
      binding.unit = r.U8();
      binding.textureSlot = r.U8();
      binding.samplerSlot = static_cast<int8_t>(r.U8());
      const uint8_t kind = r.U8();
      if (kind > static_cast<uint8_t>(TextureKind::Tex3D)) return fail("its stored shaders name an unknown texture kind");
      binding.kind = static_cast<TextureKind>(kind);
      binding.comparison = r.U8() != 0;
      c.textures.push_back(binding);
    }
    shaders.push_back(std::move(s));
  }
  // A count smaller than the entries present leaves bytes unread, so at falls short of body and
  // the store is rejected.
  if (!r.ok || r.at != body) return fail("its stored shaders are cut short or overlong");
  return true;
}

}  // namespace fx::platform::gfx
