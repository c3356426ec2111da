// Little-endian, unaligned field access into command records. Every read and
// write of a command field goes through these; nothing casts packed structs.
#pragma once

#include <cstdint>
#include <bit>
#include <cstring>

namespace fx {

// memcpy reads sizeof(T) bytes at any alignment, floats and doubles included, in host order, which
// the assertion below pins to little-endian.
template <typename T>
inline T ReadLE(const uint8_t* base, int64_t offset) {
  T value;
  std::memcpy(&value, base + offset, sizeof(T));
  return value;
}

// There is no bounds check: the caller keeps offset plus sizeof(T) inside the record.
template <typename T>
inline void WriteLE(uint8_t* base, int64_t offset, T value) {
  std::memcpy(base + offset, &value, sizeof(T));
}

// No byte is ever swapped, so a big-endian host fails to compile rather than misreading fields.
static_assert(std::endian::native == std::endian::little, "fx reads command fields in host order");

// A single byte has neither alignment nor order, so it is indexed directly.
inline uint8_t ReadU8(const uint8_t* c, int64_t o) { return c[o]; }
// Byte 0xFF reads as -1.
inline int8_t ReadS8(const uint8_t* c, int64_t o) { return static_cast<int8_t>(c[o]); }
// Example: bytes 0x34 then 0x12 at offset o read as 0x1234.
inline uint16_t ReadU16(const uint8_t* c, int64_t o) { return ReadLE<uint16_t>(c, o); }
inline int16_t ReadS16(const uint8_t* c, int64_t o) { return ReadLE<int16_t>(c, o); }
inline uint32_t ReadU32(const uint8_t* c, int64_t o) { return ReadLE<uint32_t>(c, o); }
inline int32_t ReadS32(const uint8_t* c, int64_t o) { return ReadLE<int32_t>(c, o); }
inline float ReadF32(const uint8_t* c, int64_t o) { return ReadLE<float>(c, o); }
inline double ReadF64(const uint8_t* c, int64_t o) { return ReadLE<double>(c, o); }

inline void WriteU8(uint8_t* c, int64_t o, uint8_t v) { c[o] = v; }
// WriteS8 of -1 stores 0xFF.
inline void WriteS8(uint8_t* c, int64_t o, int8_t v) { c[o] = static_cast<uint8_t>(v); }
inline void WriteU16(uint8_t* c, int64_t o, uint16_t v) { WriteLE(c, o, v); }
inline void WriteS16(uint8_t* c, int64_t o, int16_t v) { WriteLE(c, o, v); }
inline void WriteU32(uint8_t* c, int64_t o, uint32_t v) { WriteLE(c, o, v); }
inline void WriteS32(uint8_t* c, int64_t o, int32_t v) { WriteLE(c, o, v); }
inline void WriteF32(uint8_t* c, int64_t o, float v) { WriteLE(c, o, v); }
inline void WriteF64(uint8_t* c, int64_t o, double v) { WriteLE(c, o, v); }

}  // namespace fx
