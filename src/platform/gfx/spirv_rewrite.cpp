// Rewrites of the SPIR-V that glslang makes from HLSL.
//
// Division and remainder with HLSL's meaning, rewritten before the module is
// optimised or translated (so that no folding or GLSL rule sees the original):
// - OpFMod is floored (mod() in GLSL); HLSL's fmod and float % truncate. They
//   become the sequence Direct3D's compiler emits: frac(|a / b|), signed as
//   a / b, times b.
// - Signed OpSDiv, OpSRem and OpSMod: GLSL leaves negative operands undefined,
//   and OpSMod is floored. They become, as in Direct3D's code, an unsigned
//   division of the magnitudes with the sign put back: the quotient negative
//   when the signs differ, the remainder with the sign of a.
//
// Float-to-integer conversions as Direct3D's: GLSL leaves values out of range
// undefined. NaN gives 0; a float beyond the integer's range gives its nearest
// end (for uint, every negative value gives 0).
//
// Constant buffers that mix integers with floats, made of floats only: GL can
// only keep Direct3D's packing (a scalar in the rest of the register after an
// array, a matrix or a struct) in a block flattened to one scalar type. Integer
// members become floats of the same bits, and each read is bit-cast back.
#include "platform/gfx/spirv_rewrite.h"

#include <spirv/unified1/GLSL.std.450.h>
#include <spirv/unified1/spirv.h>

#include <cstring>
#include <map>
#include <set>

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
        case SpvOpTypeInt: ints_[{w[2], w[3]}] = w[1]; types_by_id_[w[1]] = w; break;
        case SpvOpTypeFloat: if (w[2] == 32) float_ = w[1]; types_by_id_[w[1]] = w; break;
        case SpvOpTypeVector:
          vectors_[{w[2], w[3]}] = w[1], shapes_[w[1]] = {w[2], w[3]}, types_by_id_[w[1]] = w;
          break;
        case SpvOpTypeMatrix:
        case SpvOpTypeArray:
        case SpvOpTypeStruct: types_by_id_[w[1]] = w; break;
        case SpvOpTypePointer: pointers_[{w[2], w[3]}] = w[1], types_by_id_[w[1]] = w; break;
        case SpvOpConstant: constants_[w[2]] = w[3]; break;
        case SpvOpDecorate:
          if (w[2] == SpvDecorationBlock) blocks_.insert(w[1]);
          annotationsOf_[w[1]].push_back(in);
          break;
        case SpvOpMemberDecorate:
        case SpvOpName:
        case SpvOpMemberName: annotationsOf_[w[1]].push_back(in); break;
        case SpvOpExtInstImport:
          if (std::strcmp(reinterpret_cast<const char*>(&w[2]), "GLSL.std.450") == 0) glsl_ = w[1];
          break;
        default: break;
      }
      if (in.op() == SpvOpTypeInt || in.op() == SpvOpTypeFloat) shapes_[w[1]] = {w[1], 1};
      if (in.op() == SpvOpTypeBool) bool_ = w[1];
    }
    // The type of every value whose instruction starts with (result type, result id).
    for (const Instruction& in : code_) {
      const auto& w = in.words;
      const SpvOp op = in.op();
      const bool annotation = op == SpvOpName || op == SpvOpMemberName || op == SpvOpDecorate ||
                              op == SpvOpMemberDecorate || op == SpvOpEntryPoint || op == SpvOpExecutionMode;
      if (!annotation && w.size() >= 3 && types_by_id_.count(w[1]) != 0) typeOf_[w[2]] = w[1];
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
  uint32_t ThirtyOne(uint32_t type) { return Splat(type, 31); }

  // A 32-bit constant of the given scalar type's bits, splat to `type`'s width.
  uint32_t Splat(uint32_t type, uint32_t bits) {
    uint32_t& id = splats_[{type, bits}];
    if (id != 0) return id;
    const auto [scalarType, count] = shapes_[type];
    uint32_t& scalar = splats_[{scalarType, bits}];
    if (scalar == 0) {
      scalar = NewId();
      types_.push_back(Make(SpvOpConstant, {scalarType, scalar, bits}));
    }
    if (count == 1) return id = scalar;
    id = NewId();
    Instruction in = Make(SpvOpConstantComposite, {type, id});
    for (uint32_t k = 0; k < count; ++k) in.words.push_back(scalar);
    in.words[0] = static_cast<uint32_t>(in.words.size()) << 16 | SpvOpConstantComposite;
    types_.push_back(in);
    return id;
  }

  // The boolean type with the component count of `like`.
  uint32_t BoolLike(uint32_t like) {
    if (bool_ == 0) {
      bool_ = NewId();
      types_.push_back(Make(SpvOpTypeBool, {bool_}));
      shapes_[bool_] = {bool_, 1};
    }
    const uint32_t count = shapes_[like].second;
    if (count == 1) return bool_;
    uint32_t& vector = vectors_[{bool_, count}];
    if (vector == 0) {
      vector = NewId();
      types_.push_back(Make(SpvOpTypeVector, {vector, bool_, count}));
      shapes_[vector] = {bool_, count};
    }
    return vector;
  }

  // Whether `value` is a 32-bit float or a vector of them.
  bool IsFloat32(uint32_t value) {
    const auto type = typeOf_.find(value);
    if (type == typeOf_.end()) return false;
    const auto shape = shapes_.find(type->second);
    return float_ != 0 && shape != shapes_.end() && shape->second.first == float_;
  }

  // x converted as Direct3D converts: NaN and values beyond the range handled
  // before the conversion, so that it never sees them.
  void SaturatingConversion(std::vector<Instruction>& out, SpvOp op, uint32_t type, uint32_t result, uint32_t x) {
    const uint32_t floatType = typeOf_[x], boolType = BoolLike(type), zero = Splat(floatType, 0);
    const uint32_t high = NewId(), low = NewId(), safe = NewId(), converted = NewId();
    if (op == SpvOpConvertFToS) {
      const uint32_t nan = NewId(), outside = NewId(), bad = NewId(), clamped = NewId();
      out.push_back(Make(SpvOpIsNan, {boolType, nan, x}));
      out.push_back(Make(SpvOpFOrdGreaterThanEqual, {boolType, high, x, Splat(floatType, 0x4F000000)}));  // 2^31
      out.push_back(Make(SpvOpFOrdLessThan, {boolType, low, x, Splat(floatType, 0xCF000000)}));           // -2^31
      out.push_back(Make(SpvOpLogicalOr, {boolType, outside, high, low}));
      out.push_back(Make(SpvOpLogicalOr, {boolType, bad, outside, nan}));
      out.push_back(Make(SpvOpSelect, {floatType, safe, bad, zero, x}));
      out.push_back(Make(SpvOpConvertFToS, {type, converted, safe}));
      out.push_back(Make(SpvOpSelect, {type, clamped, high, Splat(type, 0x7FFFFFFF), converted}));
      out.push_back(Make(SpvOpSelect, {type, result, low, Splat(type, 0x80000000), clamped}));
      return;
    }
    // Unsigned: only values above 0 and below 2^32 convert; NaN compares false.
    const uint32_t positive = NewId();
    out.push_back(Make(SpvOpFOrdGreaterThan, {boolType, positive, x, zero}));
    out.push_back(Make(SpvOpFOrdGreaterThanEqual, {boolType, high, x, Splat(floatType, 0x4F800000)}));  // 2^32
    out.push_back(Make(SpvOpSelect, {floatType, low, positive, x, zero}));
    out.push_back(Make(SpvOpSelect, {floatType, safe, high, zero, low}));
    out.push_back(Make(SpvOpConvertFToU, {type, converted, safe}));
    out.push_back(Make(SpvOpSelect, {type, result, high, Splat(type, 0xFFFFFFFF), converted}));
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
      if (in.words.size() == 4 && (op == SpvOpConvertFToS || op == SpvOpConvertFToU) && IsFloat32(in.words[3]) &&
          shapes_.count(in.words[1]) != 0) {
        SaturatingConversion(out, op, in.words[1], in.words[2], in.words[3]);
        continue;
      }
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

  // Makes every Uniform block that mixes integer and float leaves float-only.
  // Returns false (with a message) for a read it cannot bit-cast back.
  bool FloatOnlyBlocks(std::string* error) {
    if (float_ == 0) return true;
    std::vector<Instruction> out;
    out.reserve(code_.size());
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> pointees;  // pointer id -> (new, original) pointee type
    for (Instruction& in : code_) {
      const auto& w = in.words;
      if (in.op() == SpvOpVariable && w[3] == SpvStorageClassUniform) {
        const auto& pointer = types_by_id_[w[1]];
        const uint32_t block = pointer.size() > 3 ? pointer[3] : 0;
        if (blocks_.count(block) != 0 && Mixed(block)) {
          std::vector<Instruction> declarations;
          const uint32_t floated = Floatify(block, declarations);
          const uint32_t newPointer = NewId();
          declarations.push_back(Make(SpvOpTypePointer, {newPointer, SpvStorageClassUniform, floated}));
          for (Instruction& d : declarations) out.push_back(std::move(d));
          in.words[1] = newPointer;
          pointees[w[2]] = {floated, block};
        }
        out.push_back(std::move(in));
        continue;
      }
      if ((in.op() == SpvOpAccessChain || in.op() == SpvOpInBoundsAccessChain) && pointees.count(w[3]) != 0) {
        auto [now, was] = pointees[w[3]];
        for (size_t k = 4; k < w.size(); ++k) {
          now = Element(now, w[k]);
          was = Element(was, w[k]);
        }
        if (now != was) {
          in.words[1] = Pointer(now);
          pointees[w[2]] = {now, was};
        }
        out.push_back(std::move(in));
        continue;
      }
      if (in.op() == SpvOpLoad && pointees.count(w[3]) != 0) {
        const auto [now, was] = pointees[w[3]];
        const auto& type = types_by_id_[now];
        if (type.empty() || !((type[0] & 0xFFFF) == SpvOpTypeFloat || (type[0] & 0xFFFF) == SpvOpTypeVector)) {
          *error = "a constant buffer that mixes integers with floats is read as a whole struct or array";
          return false;
        }
        const uint32_t result = w[2], loaded = NewId();
        in.words[1] = now;
        in.words[2] = loaded;
        out.push_back(std::move(in));
        out.push_back(Make(SpvOpBitcast, {was, result, loaded}));
        continue;
      }
      out.push_back(std::move(in));
    }
    code_ = std::move(out);
    return true;
  }

  std::vector<uint32_t> Words() const {
    std::vector<uint32_t> words = header_;
    bool importsPlaced = imports_.empty(), typesPlaced = types_.empty();
    bool namesPlaced = names_.empty(), annotationsPlaced = annotations_.empty();
    auto put = [&](const std::vector<Instruction>& list) {
      for (const Instruction& in : list) words.insert(words.end(), in.words.begin(), in.words.end());
    };
    for (const Instruction& in : code_) {
      // Imports go before the memory model, names before the annotations, those
      // before the first declaration, types and constants before the first function.
      const SpvOp op = in.op();
      const bool annotation = op == SpvOpDecorate || op == SpvOpMemberDecorate || op == SpvOpDecorationGroup ||
                              op == SpvOpGroupDecorate || op == SpvOpGroupMemberDecorate ||
                              op == SpvOpDecorateId || op == SpvOpDecorateString ||
                              op == SpvOpMemberDecorateString;
      const bool declaration = (op >= SpvOpTypeVoid && op <= SpvOpTypeForwardPointer) ||
                               (op >= SpvOpConstantTrue && op <= SpvOpSpecConstantOp) || op == SpvOpVariable ||
                               op == SpvOpUndef || op == SpvOpFunction;
      if (!importsPlaced && op == SpvOpMemoryModel) put(imports_), importsPlaced = true;
      if (!namesPlaced && (annotation || declaration)) put(names_), namesPlaced = true;
      if (!annotationsPlaced && declaration) put(annotations_), annotationsPlaced = true;
      if (!typesPlaced && op == SpvOpFunction) put(types_), typesPlaced = true;
      words.insert(words.end(), in.words.begin(), in.words.end());
    }
    return words;
  }

 private:
  SpvOp OpOf(uint32_t type) {
    const auto& t = types_by_id_[type];
    return t.empty() ? SpvOpNop : static_cast<SpvOp>(t[0] & 0xFFFF);
  }

  // Whether the type's leaves hold both floats and integers.
  bool Mixed(uint32_t type) {
    std::set<SpvOp> leaves;
    Leaves(type, leaves);
    return leaves.count(SpvOpTypeFloat) != 0 && leaves.count(SpvOpTypeInt) != 0;
  }
  void Leaves(uint32_t type, std::set<SpvOp>& leaves) {
    const auto& t = types_by_id_[type];
    switch (OpOf(type)) {
      case SpvOpTypeInt:
      case SpvOpTypeFloat: leaves.insert(OpOf(type)); break;
      case SpvOpTypeVector:
      case SpvOpTypeMatrix:
      case SpvOpTypeArray: Leaves(t[2], leaves); break;
      case SpvOpTypeStruct:
        for (size_t k = 2; k < t.size(); ++k) Leaves(t[k], leaves);
        break;
      default: leaves.insert(SpvOpNop); break;
    }
  }

  // The type with 32-bit integer leaves made floats; new types join `declarations`
  // in an order that declares each before its use, their decorations and names
  // are copied.
  uint32_t Floatify(uint32_t type, std::vector<Instruction>& declarations) {
    const auto known = floated_.find(type);
    if (known != floated_.end()) return known->second;
    const std::vector<uint32_t> t = types_by_id_[type];
    uint32_t result = type;
    switch (OpOf(type)) {
      case SpvOpTypeInt: result = t[2] == 32 ? float_ : type; break;
      case SpvOpTypeVector: {
        const uint32_t component = Floatify(t[2], declarations);
        if (component == t[2]) break;
        uint32_t& vector = vectors_[{component, t[3]}];
        if (vector == 0) {
          vector = NewId();
          declarations.push_back(Make(SpvOpTypeVector, {vector, component, t[3]}));
          types_by_id_[vector] = declarations.back().words;
          shapes_[vector] = {component, t[3]};
        }
        result = vector;
        break;
      }
      case SpvOpTypeArray: {
        const uint32_t element = Floatify(t[2], declarations);
        if (element == t[2]) break;
        result = NewId();
        declarations.push_back(Make(SpvOpTypeArray, {result, element, t[3]}));
        types_by_id_[result] = declarations.back().words;
        CopyAnnotations(type, result);
        break;
      }
      case SpvOpTypeStruct: {
        std::vector<uint32_t> members;
        bool differs = false;
        for (size_t k = 2; k < t.size(); ++k) {
          members.push_back(Floatify(t[k], declarations));
          differs |= members.back() != t[k];
        }
        if (!differs) break;
        result = NewId();
        Instruction in = Make(SpvOpTypeStruct, {result});
        in.words.insert(in.words.end(), members.begin(), members.end());
        in.words[0] = static_cast<uint32_t>(in.words.size()) << 16 | SpvOpTypeStruct;
        declarations.push_back(in);
        types_by_id_[result] = in.words;
        CopyAnnotations(type, result);
        if (blocks_.count(type) != 0) blocks_.insert(result);
        break;
      }
      default: break;
    }
    floated_[type] = result;
    return result;
  }

  // Names and decorations of `from` (members' too) given to `to` as well.
  void CopyAnnotations(uint32_t from, uint32_t to) {
    for (const Instruction& in : annotationsOf_[from]) {
      const SpvOp op = in.op();
      Instruction copy = in;
      copy.words[1] = to;
      if (op == SpvOpName || op == SpvOpMemberName) names_.push_back(copy);
      else if (op == SpvOpDecorate || op == SpvOpMemberDecorate) annotations_.push_back(copy);
    }
  }

  // The type reached from `type` by one access-chain index.
  uint32_t Element(uint32_t type, uint32_t index) {
    const auto& t = types_by_id_[type];
    switch (OpOf(type)) {
      case SpvOpTypeStruct: {
        const auto value = constants_.find(index);
        return value == constants_.end() || 2 + value->second >= t.size() ? 0 : t[2 + value->second];
      }
      case SpvOpTypeVector:
      case SpvOpTypeMatrix:
      case SpvOpTypeArray: return t[2];
      default: return 0;
    }
  }

  uint32_t Pointer(uint32_t pointee) {
    uint32_t& id = pointers_[{SpvStorageClassUniform, pointee}];
    if (id == 0) {
      id = NewId();
      types_.push_back(Make(SpvOpTypePointer, {id, SpvStorageClassUniform, pointee}));
      types_by_id_[id] = types_.back().words;
    }
    return id;
  }

  std::vector<uint32_t> header_;
  std::vector<Instruction> code_, imports_, types_, names_, annotations_;
  std::map<uint32_t, std::vector<uint32_t>> types_by_id_;      // type id -> its declaration
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> pointers_;  // (storage class, pointee) -> type
  std::map<uint32_t, uint32_t> constants_;                     // 32-bit constant id -> value
  std::map<uint32_t, uint32_t> floated_;                       // type -> its float-only form
  std::set<uint32_t> blocks_;                                  // struct types decorated Block
  std::map<uint32_t, std::vector<Instruction>> annotationsOf_;  // id -> its names and decorations
  uint32_t float_ = 0;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> ints_;     // (width, signedness) -> type
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> vectors_;  // (component, count) -> type
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> shapes_;   // numeric type -> (scalar type, count)
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> splats_;   // (type, bits) -> constant
  std::map<uint32_t, uint32_t> typeOf_;                        // value -> its type
  uint32_t bool_ = 0;
  uint32_t glsl_ = 0;
};

}  // namespace

void UseHlslArithmetic(std::vector<uint32_t>& words) {
  if (words.size() < 5) return;
  Module module(words);
  module.Rewrite();
  words = module.Words();
}

bool MakeConstantBuffersFloatOnly(std::vector<uint32_t>& words, std::string* error) {
  if (words.size() < 5) return true;
  Module module(words);
  if (!module.FloatOnlyBlocks(error)) return false;
  words = module.Words();
  return true;
}

}  // namespace fx::platform::gfx
