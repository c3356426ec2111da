// Division and remainder with HLSL's meaning, rewritten in the SPIR-V before it
// is optimised or translated (so that no folding or GLSL rule sees the original).
//
// - OpFMod is floored (mod() in GLSL); HLSL's fmod and float % truncate. They
//   become the sequence Direct3D's compiler emits: frac(|a / b|), signed as
//   a / b, times b.
// - Signed OpSDiv, OpSRem and OpSMod: GLSL leaves negative operands undefined,
//   and OpSMod is floored. They become, as in Direct3D's code, an unsigned
//   division of the magnitudes with the sign put back: the quotient negative
//   when the signs differ, the remainder with the sign of a.
#include "platform/gfx/spirv_arith.h"

#include <spirv/unified1/GLSL.std.450.h>
#include <spirv/unified1/spirv.h>

#include <cstring>
#include <map>

namespace fx::platform::gfx {
namespace {

struct Instruction {
  std::vector<uint32_t> words;  // opcode word included
  SpvOp op() const { return static_cast<SpvOp>(words[0] & 0xFFFF); }
};

Instruction Make(SpvOp op, std::initializer_list<uint32_t> operands) {
  Instruction in;
  in.words.push_back(0);
  in.words.insert(in.words.end(), operands);
  in.words[0] = static_cast<uint32_t>(in.words.size()) << 16 | static_cast<uint32_t>(op);
  return in;
}

class Module {
 public:
  explicit Module(const std::vector<uint32_t>& words) : header_(words.begin(), words.begin() + 5) {
    for (size_t at = 5; at < words.size();) {
      const uint32_t count = words[at] >> 16;
      if (count == 0 || at + count > words.size()) break;
      code_.push_back({std::vector<uint32_t>(words.begin() + at, words.begin() + at + count)});
      at += count;
    }
    for (const Instruction& in : code_) {
      const auto& w = in.words;
      switch (in.op()) {
        case SpvOpTypeInt: ints_[{w[2], w[3]}] = w[1]; break;
        case SpvOpTypeVector: vectors_[{w[2], w[3]}] = w[1]; shapes_[w[1]] = {w[2], w[3]}; break;
        case SpvOpExtInstImport:
          if (std::strcmp(reinterpret_cast<const char*>(&w[2]), "GLSL.std.450") == 0) glsl_ = w[1];
          break;
        default: break;
      }
      if (in.op() == SpvOpTypeInt || in.op() == SpvOpTypeFloat) shapes_[w[1]] = {w[1], 1};
    }
  }

  uint32_t NewId() { return header_[3]++; }

  // The GLSL.std.450 instruction set, imported when the module has none.
  uint32_t Glsl() {
    if (glsl_ == 0) {
      glsl_ = NewId();
      Instruction in = Make(SpvOpExtInstImport, {glsl_, 0, 0, 0, 0});
      std::memcpy(&in.words[2], "GLSL.std.450", 13);
      imports_.push_back(in);
    }
    return glsl_;
  }

  // The 32-bit integer type of the given signedness with the component count of `like`.
  uint32_t IntLike(uint32_t like, uint32_t signedness) {
    uint32_t scalar = ints_[{32, signedness}];
    if (scalar == 0) {
      scalar = ints_[{32, signedness}] = NewId();
      types_.push_back(Make(SpvOpTypeInt, {scalar, 32, signedness}));
      shapes_[scalar] = {scalar, 1};
    }
    const uint32_t count = shapes_[like].second;
    if (count == 1) return scalar;
    uint32_t& vector = vectors_[{scalar, count}];
    if (vector == 0) {
      vector = NewId();
      types_.push_back(Make(SpvOpTypeVector, {vector, scalar, count}));
      shapes_[vector] = {scalar, count};
    }
    return vector;
  }

  // The signed constant 31 of type `type` (an int or an int vector).
  uint32_t ThirtyOne(uint32_t type) {
    uint32_t& id = thirtyOne_[type];
    if (id != 0) return id;
    const auto [scalarType, count] = shapes_[type];
    uint32_t scalar = thirtyOne_[scalarType];
    if (scalar == 0) {
      scalar = thirtyOne_[scalarType] = NewId();
      types_.push_back(Make(SpvOpConstant, {scalarType, scalar, 31}));
    }
    if (count == 1) return id = scalar;
    id = NewId();
    Instruction in = Make(SpvOpConstantComposite, {type, id});
    for (uint32_t k = 0; k < count; ++k) in.words.push_back(scalar);
    in.words[0] = static_cast<uint32_t>(in.words.size()) << 16 | SpvOpConstantComposite;
    types_.push_back(in);
    return id;
  }

  bool IsSigned(uint32_t type) {
    const auto it = shapes_.find(type);
    if (it == shapes_.end()) return false;
    for (const auto& [key, id] : ints_)
      if (id == it->second.first) return key.second == 1;
    return false;
  }

  void Rewrite() {
    std::vector<Instruction> out;
    out.reserve(code_.size());
    for (Instruction& in : code_) {
      const SpvOp op = in.op();
      if (in.words.size() != 5 || !(op == SpvOpFMod || ((op == SpvOpSDiv || op == SpvOpSRem || op == SpvOpSMod) &&
                                                          IsSigned(in.words[1])))) {
        out.push_back(std::move(in));
        continue;
      }
      const uint32_t type = in.words[1], result = in.words[2], a = in.words[3], b = in.words[4];
      if (op == SpvOpFMod) {
        const uint32_t glsl = Glsl();
        const uint32_t q = NewId(), magnitude = NewId(), fraction = NewId(), sign = NewId(), signedFraction = NewId();
        out.push_back(Make(SpvOpFDiv, {type, q, a, b}));
        out.push_back(Make(SpvOpExtInst, {type, magnitude, glsl, GLSLstd450FAbs, q}));
        out.push_back(Make(SpvOpExtInst, {type, fraction, glsl, GLSLstd450Fract, magnitude}));
        out.push_back(Make(SpvOpExtInst, {type, sign, glsl, GLSLstd450FSign, q}));
        out.push_back(Make(SpvOpFMul, {type, signedFraction, fraction, sign}));
        out.push_back(Make(SpvOpFMul, {type, result, signedFraction, b}));
        continue;
      }
      const uint32_t glsl = Glsl(), unsignedType = IntLike(type, 0), c31 = ThirtyOne(type);
      const uint32_t absA = NewId(), absB = NewId(), ua = NewId(), ub = NewId(), uq = NewId(), magnitude = NewId();
      const uint32_t sign = NewId(), flipped = NewId();
      const uint32_t signSource = op == SpvOpSDiv ? NewId() : a;
      out.push_back(Make(SpvOpExtInst, {type, absA, glsl, GLSLstd450SAbs, a}));
      out.push_back(Make(SpvOpExtInst, {type, absB, glsl, GLSLstd450SAbs, b}));
      out.push_back(Make(SpvOpBitcast, {unsignedType, ua, absA}));
      out.push_back(Make(SpvOpBitcast, {unsignedType, ub, absB}));
      out.push_back(Make(op == SpvOpSDiv ? SpvOpUDiv : SpvOpUMod, {unsignedType, uq, ua, ub}));
      out.push_back(Make(SpvOpBitcast, {type, magnitude, uq}));
      // sign = -1 where the result is negative, else 0; x ^ sign - sign negates there.
      if (op == SpvOpSDiv) out.push_back(Make(SpvOpBitwiseXor, {type, signSource, a, b}));
      out.push_back(Make(SpvOpShiftRightArithmetic, {type, sign, signSource, c31}));
      out.push_back(Make(SpvOpBitwiseXor, {type, flipped, magnitude, sign}));
      out.push_back(Make(SpvOpISub, {type, result, flipped, sign}));
    }
    code_ = std::move(out);
  }

  std::vector<uint32_t> Words() const {
    std::vector<uint32_t> words = header_;
    bool importsPlaced = imports_.empty(), typesPlaced = types_.empty();
    auto put = [&](const std::vector<Instruction>& list) {
      for (const Instruction& in : list) words.insert(words.end(), in.words.begin(), in.words.end());
    };
    for (const Instruction& in : code_) {
      // Imports go before the memory model; types and constants before the first function.
      if (!importsPlaced && in.op() == SpvOpMemoryModel) put(imports_), importsPlaced = true;
      if (!typesPlaced && in.op() == SpvOpFunction) put(types_), typesPlaced = true;
      words.insert(words.end(), in.words.begin(), in.words.end());
    }
    return words;
  }

 private:
  std::vector<uint32_t> header_;
  std::vector<Instruction> code_, imports_, types_;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> ints_;     // (width, signedness) -> type
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> vectors_;  // (component, count) -> type
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> shapes_;   // numeric type -> (scalar type, count)
  std::map<uint32_t, uint32_t> thirtyOne_;                     // type -> constant 31
  uint32_t glsl_ = 0;
};

}  // namespace

void UseHlslDivision(std::vector<uint32_t>& words) {
  if (words.size() < 5) return;
  Module module(words);
  module.Rewrite();
  words = module.Words();
}

}  // namespace fx::platform::gfx
