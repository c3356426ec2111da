// HLSL -> SPIR-V (glslang's HLSL front end and the HLSL legalisation passes) -> GLSL 450 (SPIRV-Cross).
//
// Constant buffers keep Direct3D's bytes exactly: member offsets are recomputed by
// the HLSL packing rules (glslang starts the member after an array, a matrix or a
// struct on a new register, HLSL packs a following scalar into the register's rest),
// then the block is flattened into vec4 registers that read the same bytes.
#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/optimizer.hpp>
#include <spirv_cross/spirv_cross_c.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/gfx/shader_code.h"
#include "platform/gfx/shader_store.h"
#include "platform/gfx/spirv_rewrite.h"

namespace fx::platform::gfx {
namespace {

constexpr uint32_t kRegisterBytes = 16;

// glslang numbers every resource class in one space: samplers and constant
// buffers are shifted clear of the textures (which keep their register as binding).
constexpr unsigned kSamplerBindingBase = 512;
constexpr unsigned kConstantBindingBase = 1024;

// Members placed with packoffset: byte offsets by constant-buffer name and member index.
using PackOffsets = std::map<std::string, std::map<unsigned, uint32_t>>;

uint32_t RoundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

struct Packer {
  spvc_compiler compiler;
  std::string error;

  // Size of one member of type typeId (arrays included) by HLSL rules; isRowMajor
  // comes from the member's decoration in its struct.
  uint32_t Size(spvc_type_id typeId, bool rowMajor, bool* startsRegister) {
    spvc_type type = spvc_compiler_get_type_handle(compiler, typeId);
    uint32_t elements = 1;
    unsigned dims = spvc_type_get_num_array_dimensions(type);
    for (unsigned d = 0; d < dims; ++d) {
      if (!spvc_type_array_dimension_is_literal(type, d)) {
        error = "constant buffer array with a specialisation-constant size";
        return 0;
      }
      elements *= spvc_type_get_array_dimension(type, d);
    }
    uint32_t element = 0;
    bool aligned = dims > 0;
    spvc_basetype base = spvc_type_get_basetype(type);
    if (base == SPVC_BASETYPE_STRUCT) {
      element = PackStruct(spvc_type_get_base_type_id(type));
      aligned = true;
    } else {
      uint32_t scalar = spvc_type_get_bit_width(type) / 8;
      uint32_t vecSize = spvc_type_get_vector_size(type);
      uint32_t columns = spvc_type_get_columns(type);
      if (columns > 1) {
        // Each column (column-major) or row (row-major) takes its own register.
        uint32_t vectors = rowMajor ? vecSize : columns;
        uint32_t length = rowMajor ? columns : vecSize;
        element = (vectors - 1) * kRegisterBytes + length * scalar;
        aligned = true;
      } else {
        element = vecSize * scalar;
      }
    }
    *startsRegister = aligned;
    if (elements == 0) return 0;
    return (elements - 1) * RoundUp(element, kRegisterBytes) + element;
  }

  // Sets the HLSL offsets of a struct's members (those given by packoffset where
  // `placed` names them); returns the struct's packed size.
  uint32_t PackStruct(spvc_type_id structId, const std::map<unsigned, uint32_t>* placed = nullptr) {
    spvc_type type = spvc_compiler_get_type_handle(compiler, structId);
    unsigned count = spvc_type_get_num_member_types(type);
    uint32_t offset = 0, end = 0;
    for (unsigned i = 0; i < count; ++i) {
      spvc_type_id memberType = spvc_type_get_member_type(type, i);
      bool rowMajor = spvc_compiler_has_member_decoration(compiler, structId, i, SpvDecorationRowMajor);
      bool startsRegister = false;
      uint32_t size = Size(memberType, rowMajor, &startsRegister);
      if (placed != nullptr && placed->count(i) != 0) offset = placed->at(i);
      else if (startsRegister || (offset % kRegisterBytes) + size > kRegisterBytes) offset = RoundUp(offset, kRegisterBytes);
      if (spvc_compiler_get_member_decoration(compiler, structId, i, SpvDecorationOffset) != offset)
        spvc_compiler_set_member_decoration(compiler, structId, i, SpvDecorationOffset, offset);
      offset += size;
      end = std::max(end, offset);
    }
    return end;
  }

  // True when every leaf of the type has the same scalar type (required to flatten).
  bool SingleScalarType(spvc_type_id typeId, spvc_basetype* seen) {
    spvc_type type = spvc_compiler_get_type_handle(compiler, typeId);
    spvc_basetype base = spvc_type_get_basetype(type);
    if (base == SPVC_BASETYPE_STRUCT) {
      unsigned count = spvc_type_get_num_member_types(type);
      for (unsigned i = 0; i < count; ++i)
        if (!SingleScalarType(spvc_type_get_member_type(type, i), seen)) return false;
      return true;
    }
    if (*seen == SPVC_BASETYPE_UNKNOWN) *seen = base;
    return *seen == base;
  }
};

const spvc_reflected_resource* Resources(spvc_resources resources, spvc_resource_type kind, size_t* count) {
  const spvc_reflected_resource* list = nullptr;
  *count = 0;
  spvc_resources_get_resource_list_for_type(resources, kind, &list, count);
  return list;
}

TextureKind KindOf(spvc_type image) {
  switch (spvc_type_get_image_dimension(image)) {
    case SpvDimCube: return TextureKind::Cube;
    case SpvDim3D: return TextureKind::Tex3D;
    default: return spvc_type_get_image_arrayed(image) ? TextureKind::Tex2DArray : TextureKind::Tex2D;
  }
}

// SPIRV-Cross writes a flattened block as "uniform vec4 NAME[n];"; a std140 block
// around the same array keeps it a uniform buffer with the same bytes.
bool WrapFlattened(std::string& glsl, const std::string& name, int binding) {
  for (const char* type : {"vec4", "ivec4", "uvec4"}) {
    std::string decl = std::string("uniform ") + type + " " + name + "[";
    size_t at = glsl.find(decl);
    if (at == std::string::npos) continue;
    size_t end = glsl.find(";", at);
    std::string arrayDecl = glsl.substr(at + 8, end - (at + 8));  // "vec4 NAME[n]"
    char head[96];
    std::snprintf(head, sizeof head, "layout(std140, binding = %d) uniform %s_cb { ", binding, name.c_str());
    glsl.replace(at, end + 1 - at, head + arrayDecl + "; };");
    return true;
  }
  return false;
}

// SPIRV-Cross writes '#line N "source"' under an extension of glslang's; GL's own
// '#line N' says the same here, where there is one source.
void UsePlainLineDirectives(std::string& glsl) {
  const std::string extension = "#extension GL_GOOGLE_cpp_style_line_directive : require\n";
  if (size_t at = glsl.find(extension); at != std::string::npos) glsl.erase(at, extension.size());
  for (size_t at = glsl.find("#line "); at != std::string::npos; at = glsl.find("#line ", at + 1)) {
    const size_t end = glsl.find('\n', at);
    const size_t quote = glsl.find(" \"", at);
    if (quote != std::string::npos && quote < end) glsl.erase(quote, end - quote);
  }
}

struct SpvcContext {
  spvc_context context = nullptr;
  SpvcContext() { spvc_context_create(&context); }
  ~SpvcContext() { spvc_context_destroy(context); }
};

void CrossCompile(const uint32_t* words, size_t wordCount, const PackOffsets& packOffsets, bool lineDirectives,
                  ShaderCode& out) {
  SpvcContext owner;
  spvc_context ctx = owner.context;
  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  if (spvc_context_parse_spirv(ctx, words, wordCount, &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
          SPVC_SUCCESS) {
    out.messages = spvc_context_get_last_error_string(ctx);
    return;
  }
  spvc_compiler_options options = nullptr;
  spvc_compiler_create_compiler_options(compiler, &options);
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SUPPORT_NONZERO_BASE_INSTANCE, SPVC_FALSE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION, SPVC_FALSE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, SPVC_FALSE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_EMIT_LINE_DIRECTIVES, lineDirectives);
  spvc_compiler_install_compiler_options(compiler, options);

  const int stage = static_cast<int>(out.stage);
  const char* prefix = stage == 0 ? "vs" : "ps";
  spvc_resources resources = nullptr;
  spvc_compiler_create_shader_resources(compiler, &resources);

  std::vector<std::pair<std::string, int>> flattened;
  size_t count = 0;
  const spvc_reflected_resource* ubos = Resources(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &count);
  for (size_t i = 0; i < count; ++i) {
    unsigned slot = spvc_compiler_get_decoration(compiler, ubos[i].id, SpvDecorationBinding) - kConstantBindingBase;
    Packer packer{compiler, {}};
    const auto placed = packOffsets.find(spvc_compiler_get_name(compiler, ubos[i].base_type_id));
    uint32_t bytes =
        packer.PackStruct(ubos[i].base_type_id, placed == packOffsets.end() ? nullptr : &placed->second);
    if (!packer.error.empty()) {
      out.messages = packer.error;
      return;
    }
    int binding = kConstantBindingStride * stage + static_cast<int>(slot);
    char name[32];
    std::snprintf(name, sizeof name, "%s_b%u", prefix, slot);
    // A flattened block takes its type's name.
    spvc_compiler_set_name(compiler, ubos[i].id, (std::string(name) + "_v").c_str());
    spvc_compiler_set_name(compiler, ubos[i].base_type_id, name);
    spvc_compiler_set_decoration(compiler, ubos[i].id, SpvDecorationBinding, binding);
    spvc_basetype scalar = SPVC_BASETYPE_UNKNOWN;
    if (packer.SingleScalarType(ubos[i].base_type_id, &scalar)) {
      spvc_compiler_flatten_buffer_block(compiler, ubos[i].id);
      flattened.emplace_back(name, binding);
    }
    out.constantBuffers.push_back({static_cast<uint8_t>(slot), static_cast<uint8_t>(binding), bytes});
  }

  // One GL sampler per (texture, sampler) pair the shader reads; Load gets a dummy sampler.
  size_t imageCount = 0;
  const spvc_reflected_resource* images = Resources(resources, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, &imageCount);
  auto imageType = [&](spvc_variable_id id) -> spvc_type {
    for (size_t k = 0; k < imageCount; ++k)
      if (images[k].id == id) return spvc_compiler_get_type_handle(compiler, images[k].type_id);
    return nullptr;
  };
  spvc_variable_id dummySampler = 0;
  spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &dummySampler);
  spvc_compiler_build_combined_image_samplers(compiler);
  const spvc_combined_image_sampler* pairs = nullptr;
  size_t pairCount = 0;
  spvc_compiler_get_combined_image_samplers(compiler, &pairs, &pairCount);
  if (pairCount > static_cast<size_t>(kMaxTextureUnitsPerStage)) {
    out.messages = "too many texture and sampler pairs";
    return;
  }
  for (size_t i = 0; i < pairCount; ++i) {
    TextureBinding tb;
    tb.unit = static_cast<uint8_t>(kTextureUnitBase[stage] + static_cast<int>(i));
    tb.textureSlot = static_cast<uint8_t>(spvc_compiler_get_decoration(compiler, pairs[i].image_id, SpvDecorationBinding));
    bool hasSampler = pairs[i].sampler_id != dummySampler || dummySampler == 0;
    tb.samplerSlot = hasSampler ? static_cast<int8_t>(spvc_compiler_get_decoration(compiler, pairs[i].sampler_id,
                                                                                    SpvDecorationBinding) -
                                                      kSamplerBindingBase)
                                : int8_t(-1);
    if (spvc_type image = imageType(pairs[i].image_id)) {
      tb.kind = KindOf(image);
      tb.comparison = spvc_type_get_image_is_depth(image);
    }
    char name[32];
    if (tb.samplerSlot >= 0)
      std::snprintf(name, sizeof name, "%s_t%u_s%d", prefix, tb.textureSlot, tb.samplerSlot);
    else
      std::snprintf(name, sizeof name, "%s_t%u_load", prefix, tb.textureSlot);
    spvc_compiler_set_name(compiler, pairs[i].combined_id, name);
    spvc_compiler_set_decoration(compiler, pairs[i].combined_id, SpvDecorationBinding, tb.unit);
    out.textures.push_back(tb);
  }

  const char* source = nullptr;
  if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS) {
    out.messages = spvc_context_get_last_error_string(ctx);
    return;
  }
  out.glsl = source;
  if (lineDirectives) UsePlainLineDirectives(out.glsl);
  for (auto& [name, binding] : flattened) {
    if (!WrapFlattened(out.glsl, name, binding)) {
      // An unused block disappears from the GLSL; nothing to wrap.
    }
  }
  out.ok = true;
}

struct GlslangProcess {
  GlslangProcess() { glslang::InitializeProcess(); }
  ~GlslangProcess() { glslang::FinalizeProcess(); }
};

// glslang's log ("ERROR: source:6: 'x' : ...") as "source:6: error: 'x' : ...",
// without its summaries.
std::string FormatLog(const char* log) {
  std::istringstream in(log ? log : "");
  std::string line, out;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line.rfind("Linked ", 0) == 0) continue;
    const char* kind = nullptr;
    if (line.rfind("ERROR: ", 0) == 0) kind = "error", line.erase(0, 7);
    else if (line.rfind("WARNING: ", 0) == 0) kind = "warning", line.erase(0, 9);
    if (kind == nullptr) {
      out += "source: " + line + "\n";
      continue;
    }
    if (line.find(" compilation errors.") != std::string::npos) continue;
    const size_t nameEnd = line.find(':');
    const size_t lineEnd = nameEnd == std::string::npos ? nameEnd : line.find(':', nameEnd + 1);
    const bool located = lineEnd != std::string::npos && lineEnd > nameEnd + 1 &&
                         std::all_of(line.begin() + nameEnd + 1, line.begin() + lineEnd, ::isdigit);
    if (!located) {
      out += std::string("source: ") + kind + ": " + line + "\n";
      continue;
    }
    size_t rest = lineEnd + 1;
    while (rest < line.size() && line[rest] == ' ') ++rest;
    out += line.substr(0, lineEnd) + ": " + kind + ": " + line.substr(rest) + "\n";
  }
  if (out.empty()) out = "compilation failed";
  return out;
}

// Members placed with packoffset, by constant-buffer name and member index.
std::map<std::string, std::map<unsigned, uint32_t>> PackOffsetsOf(const glslang::TIntermediate& intermediate) {
  std::map<std::string, std::map<unsigned, uint32_t>> out;
  glslang::TIntermAggregate* root = intermediate.getTreeRoot() ? intermediate.getTreeRoot()->getAsAggregate() : nullptr;
  if (root == nullptr) return out;
  for (TIntermNode* node : root->getSequence()) {
    glslang::TIntermAggregate* objects = node->getAsAggregate();
    if (objects == nullptr || objects->getOp() != glslang::EOpLinkerObjects) continue;
    for (TIntermNode* object : objects->getSequence()) {
      glslang::TIntermSymbol* symbol = object->getAsSymbolNode();
      if (symbol == nullptr) continue;
      const glslang::TType& type = symbol->getType();
      if (type.getBasicType() != glslang::EbtBlock || type.getQualifier().storage != glslang::EvqUniform) continue;
      const glslang::TTypeList& members = *type.getStruct();
      for (unsigned i = 0; i < members.size(); ++i) {
        const glslang::TQualifier& q = members[i].type->getQualifier();
        if (q.hasOffset()) out[type.getTypeName().c_str()][i] = static_cast<uint32_t>(q.layoutOffset);
      }
    }
  }
  return out;
}

// fmod as Direct3D's compiler computes it (frac(|a / b|), signed as a / b, times b).
// glslang would fold fmod of constants with a floored result; calls of a function
// of the source's own are left for the legalisation passes, which fold them right.
constexpr const char* kPreamble =
    "float FxFmod(float a, float b) { float q = a / b; float f = frac(abs(q)); return (q >= -q ? f : -f) * b; }\n"
    "float2 FxFmod(float2 a, float2 b) { float2 q = a / b; float2 f = frac(abs(q)); return (q >= -q ? f : -f) * b; }\n"
    "float3 FxFmod(float3 a, float3 b) { float3 q = a / b; float3 f = frac(abs(q)); return (q >= -q ? f : -f) * b; }\n"
    "float4 FxFmod(float4 a, float4 b) { float4 q = a / b; float4 f = frac(abs(q)); return (q >= -q ? f : -f) * b; }\n"
    "#define fmod FxFmod\n"
    "int FxInt(float x) { return (int)x; }\n"
    "uint FxUint(float x) { return (uint)x; }\n";

struct Token {
  size_t begin = 0, end = 0;
  enum Kind { Word, Number, Punct } kind = Punct;
};

// The source's tokens, comments, strings and preprocessor lines left out.
std::vector<Token> Tokens(std::string_view s) {
  std::vector<Token> out;
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  bool lineStart = true;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\n') { lineStart = true; ++i; continue; }
    if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
    if (lineStart && c == '#') {
      while (i < s.size() && s[i] != '\n') i += s[i] == '\\' && i + 1 < s.size() ? 2 : 1;
      continue;
    }
    lineStart = false;
    if (s.compare(i, 2, "//") == 0) { i = s.find('\n', i); if (i == std::string_view::npos) break; continue; }
    if (s.compare(i, 2, "/*") == 0) { i = s.find("*/", i + 2); if (i == std::string_view::npos) break; i += 2; continue; }
    if (c == '"') {
      for (++i; i < s.size() && s[i] != '"'; i += s[i] == '\\' ? 2 : 1) {}
      ++i;
      continue;
    }
    Token t{i, i + 1, Token::Punct};
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      t.kind = Token::Number;
      size_t j = i;
      while (j < s.size() && (word(s[j]) || s[j] == '.' ||
                              ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
        ++j;
      t.end = j;
    } else if (word(c)) {
      t.kind = Token::Word;
      size_t j = i;
      while (j < s.size() && word(s[j])) ++j;
      t.end = j;
    } else if ((c == '+' || c == '-') && i + 1 < s.size() && s[i + 1] == c) {
      t.end = i + 2;
    }
    out.push_back(t);
    i = t.end;
  }
  return out;
}

// A number written as a float: a point, or an exponent, or a float suffix.
bool FloatLiteral(std::string_view n) {
  if (n.size() > 1 && n[0] == '0' && (n[1] == 'x' || n[1] == 'X')) return false;
  return n.find_first_of(".eEfFhH") != std::string_view::npos;
}

// glslang folds float remainders and float-to-integer casts of literals with
// other results than Direct3D's compiler (a % b of literals gives a; (uint)-5.0
// wraps). Such expressions become calls of the preamble's functions, which are
// translated as the same expressions on values and folded after that:
// `7.5 % -2.0` -> `fmod(7.5, -2.0)`, `(int)3e9` and `int(3e9)` -> `FxInt(3e9)`.
std::string ShieldLiteralsFromFolding(std::string_view s) {
  const std::vector<Token> t = Tokens(s);
  const auto text = [&](size_t k) { return k < t.size() ? s.substr(t[k].begin, t[k].end - t[k].begin) : std::string_view(); };
  const auto operand = [&](size_t k) {  // a token that ends or starts an operand
    return k < t.size() && (t[k].kind != Token::Punct || text(k) == ")" || text(k) == "]");
  };
  // A signed literal at token k: returns the token after it, or k when there is none.
  const auto literal = [&](size_t k, bool& isFloat) {
    if (text(k) == "-" || text(k) == "+") ++k;
    if (k >= t.size() || t[k].kind != Token::Number) return size_t{0};
    isFloat = FloatLiteral(text(k));
    return k + 1;
  };
  struct Edit {
    size_t begin, end;
    std::string with;
  };
  std::vector<Edit> edits;
  for (size_t k = 0; k < t.size(); ++k) {
    // A cast of a float literal: (int)L, (uint)L, int(L), uint(L).
    const bool cStyle = text(k) == "(" && (text(k + 1) == "int" || text(k + 1) == "uint") && text(k + 2) == ")";
    const bool call = (text(k) == "int" || text(k) == "uint") && text(k + 1) == "(" && (k == 0 || text(k - 1) != ".");
    if (cStyle || call) {
      const size_t first = cStyle ? k + 3 : k + 2;
      bool isFloat = false;
      const size_t after = literal(first, isFloat);
      const bool whole = after != 0 && (cStyle ? text(after) != "." && text(after) != "[" : text(after) == ")");
      if (whole && isFloat) {
        const std::string function = text(k + (cStyle ? 1 : 0)) == "int" ? "FxInt(" : "FxUint(";
        const size_t end = cStyle ? t[after - 1].end : t[after].end;
        edits.push_back({t[k].begin, end, function + std::string(s.substr(t[first].begin, t[after - 1].end - t[first].begin)) + ")"});
        k = cStyle ? after - 1 : after;
        continue;
      }
    }
    // L % L with a float literal on either side, each side the whole operand.
    // A + or - after an operand is binary: the literal after it is looked at next.
    if ((text(k) == "-" || text(k) == "+") && k > 0 && operand(k - 1)) continue;
    bool leftFloat = false, rightFloat = false;
    const size_t start = k, leftEnd = literal(start, leftFloat);
    if (leftEnd == 0 || text(leftEnd) != "%") continue;
    // The literal is the whole left operand unless a product or a member access reaches it.
    const std::string_view before = start > 0 ? text(start - 1) : std::string_view();
    if (start > 0 && (operand(start - 1) || before == "." || before == "*" || before == "/" || before == "%" ||
                      before == "++" || before == "--"))
      continue;
    const size_t rightEnd = literal(leftEnd + 1, rightFloat);
    if (rightEnd == 0 || !(leftFloat || rightFloat) || text(rightEnd) == "." || text(rightEnd) == "[" ||
        text(rightEnd) == "++" || text(rightEnd) == "--")
      continue;
    edits.push_back({t[start].begin, t[rightEnd - 1].end,
                     "fmod(" + std::string(s.substr(t[start].begin, t[leftEnd - 1].end - t[start].begin)) + ", " +
                         std::string(s.substr(t[leftEnd + 1].begin, t[rightEnd - 1].end - t[leftEnd + 1].begin)) + ")"});
    k = rightEnd - 1;
  }
  std::string out;
  size_t at = 0;
  for (const Edit& e : edits) {
    out.append(s.substr(at, e.begin - at));
    out += e.with;
    at = e.end;
  }
  out.append(s.substr(at));
  return out;
}

// HLSL -> SPIR-V as shaderc does it (glslang's HLSL front end, Vulkan 1.0 rules,
// HLSL offsets, then the legalisation passes), with three additions: resources
// without a register take the next free one of their class in declaration order,
// SV_Position.w in the pixel stage is the clip-space w, and division and
// remainder truncate as in HLSL.
bool CompileToSpirv(std::string_view source, ShaderStage stage, const std::string& entry, bool lineInfo,
                    std::vector<uint32_t>& words, PackOffsets& packOffsets, std::string& messages) {
  static GlslangProcess process;
  const EShLanguage language = stage == ShaderStage::Vertex ? EShLangVertex : EShLangFragment;
  glslang::TShader shader(language);
  const std::string shielded = ShieldLiteralsFromFolding(source);
  const char* text = shielded.data();
  const int length = static_cast<int>(shielded.size());
  const char* name = "source";
  shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
  shader.setPreamble(kPreamble);
  shader.setEntryPoint(entry.c_str());
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  shader.setAutoMapLocations(true);
  shader.setAutoMapBindings(true);
  shader.setShiftBinding(glslang::EResSampler, kSamplerBindingBase);
  shader.setShiftBinding(glslang::EResUbo, kConstantBindingBase);
  shader.setDxPositionW(true);
  const auto rules = static_cast<EShMessages>(EShMsgCascadingErrors | EShMsgReadHlsl | EShMsgSpvRules |
                                              EShMsgVulkanRules | EShMsgHlslOffsets |
                                              (lineInfo ? EShMsgDebugInfo : EShMsgDefault));
  glslang::TShader::ForbidIncluder includer;
  if (!shader.parse(GetDefaultResources(), 110, ENoProfile, false, false, rules, includer)) {
    messages = FormatLog(shader.getInfoLog());
    return false;
  }
  glslang::TProgram program;
  program.addShader(&shader);
  if (!program.link(EShMsgDefault) || !program.mapIO()) {
    messages = FormatLog(program.getInfoLog());
    return false;
  }
  const glslang::TIntermediate& intermediate = *program.getIntermediate(language);
  packOffsets = PackOffsetsOf(intermediate);
  glslang::SpvOptions spvOptions;
  spvOptions.disableOptimizer = true;
  spvOptions.generateDebugInfo = lineInfo;
  glslang::GlslangToSpv(intermediate, words, &spvOptions);
  UseHlslArithmetic(words);

  spvtools::ValidatorOptions validation;
  validation.SetSkipBlockLayout(true);     // HLSL's own constant-buffer layout
  validation.SetRelaxLogicalPointer(true);  // resources passed to functions, legalised below
  spvtools::OptimizerOptions optimizerOptions;
  optimizerOptions.set_validator_options(validation);
  optimizerOptions.set_run_validator(true);
  spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_0);
  std::string optimizerMessages;
  optimizer.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* m) {
    optimizerMessages += std::string(m) + "\n";
  });
  optimizer.RegisterLegalizationPasses();
  if (!optimizer.Run(words.data(), words.size(), &words, optimizerOptions)) {
    messages = "source: error: " + optimizerMessages;
    return false;
  }
  std::string error;
  if (!MakeConstantBuffersFloatOnly(words, &error)) {
    messages = "source: error: " + error;
    return false;
  }
  return true;
}

// The exit a TranslationCrashExit arms, read by the signal handler (which can
// reach nothing else): the process's one piece of state of this kind.
struct CrashExit {
  const char* message = nullptr;
  size_t length = 0;
  int code = 0;
};
CrashExit crashExit;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kCrashStackBytes = 64 * 1024;  // a compiler that overflows its stack still gets its message out
alignas(16) char crashStack[kCrashStackBytes];
stack_t previousCrashStack;

void OnFatalSignal(int signal) {
  char tail[32] = " (signal ";
  size_t n = std::strlen(tail);
  char digits[12];
  size_t d = 0;
  for (unsigned v = static_cast<unsigned>(signal); d == 0 || v != 0; v /= 10) digits[d++] = static_cast<char>('0' + v % 10);
  while (d > 0) tail[n++] = digits[--d];
  tail[n++] = ')';
  tail[n++] = '\n';
  ssize_t ignored = write(STDERR_FILENO, crashExit.message, crashExit.length);
  ignored = write(STDERR_FILENO, tail, n);
  (void)ignored;
  _exit(crashExit.code);
}

// The handlers of the armed exit, in place for one translation.
class CrashHandlers {
 public:
  CrashHandlers() : armed_(crashExit.message != nullptr) {
    if (!armed_) return;
    struct sigaction action = {};
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &action, &previous_[i]);
  }
  ~CrashHandlers() {
    if (!armed_) return;
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &previous_[i], nullptr);
  }
  CrashHandlers(const CrashHandlers&) = delete;
  CrashHandlers& operator=(const CrashHandlers&) = delete;

 private:
  bool armed_;
  struct sigaction previous_[std::size(kFatalSignals)];
};

}  // namespace

TranslationCrashExit::TranslationCrashExit(const char* message, int exitCode) {
  crashExit = {message, std::strlen(message), exitCode};
  stack_t stack = {};
  stack.ss_sp = crashStack;
  stack.ss_size = kCrashStackBytes;
  sigaltstack(&stack, &previousCrashStack);
}

TranslationCrashExit::~TranslationCrashExit() {
  sigaltstack(&previousCrashStack, nullptr);
  crashExit = {};
}

ShaderCode TranslateHlsl(std::string_view source, ShaderStage stage, std::string_view entryPoint,
                         bool lineDirectives) {
  const CrashHandlers handlers;
  ShaderCode out;
  out.stage = stage;
  std::string entry(entryPoint.empty() ? (stage == ShaderStage::Vertex ? "VS" : "PS") : entryPoint);
  std::vector<uint32_t> words;
  PackOffsets packOffsets;
  if (CompileToSpirv(source, stage, entry, lineDirectives, words, packOffsets, out.messages))
    CrossCompile(words.data(), words.size(), packOffsets, lineDirectives, out);
  // The tests record what they translate for the Windows tests to replay.
  if (const char* folder = std::getenv("FX_RECORD_TRANSLATIONS"); folder != nullptr && *folder != '\0')
    RecordTranslation(folder, TranslationKey(source, stage, entryPoint, lineDirectives), out);
  return out;
}

std::string GlslMessagesAtSourceLines(std::string_view log) {
  std::string out;
  while (!log.empty()) {
    const size_t end = log.find('\n');
    std::string_view line = log.substr(0, end);
    log = end == std::string_view::npos ? std::string_view{} : log.substr(end + 1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\0')) line.remove_suffix(1);
    if (line.empty()) continue;
    // Mesa's form: "0:LINE(COLUMN): error: text".
    const size_t colon = line.find(':'), paren = line.find('('), close = line.find("):");
    size_t number = 0;
    bool located = colon != std::string_view::npos && paren != std::string_view::npos && close != std::string_view::npos &&
                   colon < paren && paren < close && paren > colon + 1;
    for (size_t k = colon + 1; located && k < paren; ++k) {
      located = line[k] >= '0' && line[k] <= '9';
      number = number * 10 + static_cast<size_t>(line[k] - '0');
    }
    if (located && number > 0) {
      size_t rest = close + 2;
      while (rest < line.size() && line[rest] == ' ') ++rest;
      const std::string_view text = line.substr(rest);
      // Warnings are about the generated code, not the source; the overloads Mesa
      // lists after "no matching function" are indented: both left out.
      const size_t kind = text.find(": ");
      if (text.rfind("warning:", 0) == 0 ||
          (kind != std::string_view::npos && kind + 2 < text.size() && text[kind + 2] == ' '))
        continue;
      out += "source:" + std::to_string(number) + ": " + std::string(text) + "\n";
    } else {
      out += "source: " + std::string(line) + "\n";
    }
  }
  return out;
}

}  // namespace fx::platform::gfx
