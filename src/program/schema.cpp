#include "program/schema.h"

#include <array>

namespace fx {
namespace {

using T = FieldType;

constexpr FieldDesc F(std::string_view name, uint32_t offset, FieldType type, uint32_t count = 1) {
  return FieldDesc{.name = name, .offset = offset, .type = type, .count = count};
}
constexpr FieldDesc State(std::string_view name, uint32_t offset, FieldType type, uint32_t count = 1) {
  return FieldDesc{.name = name, .offset = offset, .type = type, .count = count, .role = FieldRole::State};
}
constexpr FieldDesc Ref(std::string_view name, uint32_t offset, FieldRef ref) {
  return FieldDesc{.name = name, .offset = offset, .type = T::U8, .ref = ref};
}
constexpr FieldDesc Range(std::string_view name, uint32_t offset, int64_t lo, int64_t hi) {
  return FieldDesc{.name = name, .offset = offset, .type = T::U8, .minValue = lo, .maxValue = hi};
}
constexpr FieldDesc Formed(std::string_view name, uint32_t offset, FieldType type, uint32_t count, FieldForm form) {
  return FieldDesc{.name = name, .offset = offset, .type = type, .count = count, .form = form};
}
constexpr FieldDesc Name(uint32_t offset = 1) { return F("name", offset, T::Name, kNameBytes); }
// Modulation slots 0 .. 31 and the five combine operators.
constexpr FieldDesc Slot(uint32_t offset) { return Range("slot", offset, 0, 31); }
constexpr FieldDesc Operator(std::string_view name, uint32_t offset) { return Range(name, offset, 0, 4); }

// Field layouts. Bytes no field covers are not read; the last 8 bytes of every
// command of opcode 1 .. 53 are the reserved tail.
constexpr FieldDesc kBlock[] = {Name()};
constexpr FieldDesc kCall[] = {
    Ref("block", 1, FieldRef::Block), F("windowOn", 2, T::U8), F("windowStart", 3, T::S16),
    F("windowLength", 7, T::S16), F("depthCamera", 9, T::U8)};
constexpr FieldDesc kTempo[] = {F("tempo", 1, T::S16)};
constexpr FieldDesc kTrack[] = {Name(), F("volume", 33, T::U8), F("pan", 34, T::S8),
                                F("mute", 36, T::U8), F("solo", 37, T::U8)};
constexpr FieldDesc kPattern[] = {F("start", 1, T::S32), F("rows", 5, T::S16), F("repeats", 7, T::S16),
                                  F("speed", 10, T::S8), F("swing", 11, T::S8)};
constexpr FieldDesc kNoteRow[] = {Formed("note", 1, T::U8, 1, FieldForm::Note), F("legato", 2, T::U8), F("gap", 3, T::U8),
                                  F("tag", 4, T::U8), F("params", 5, T::U8, 4)};
constexpr FieldDesc kEnvelope[] = {
    F("time", 1, T::S32),         F("value", 5, T::S16),         F("tagFilter", 7, T::U8),
    Operator("writeOp", 8),       Slot(9),                       Operator("readOp", 10),
    F("rangeLow", 11, T::S16),    F("rangeHigh", 13, T::S16),    F("noteRelative", 15, T::U8),
    F("loopOn", 16, T::U8),       F("loopStart", 17, T::U8),     F("loopEnd", 18, T::U8),
    State("smoothing", 19, T::F32)};
constexpr FieldDesc kEnvelopePoint[] = {F("time", 1, T::S32), F("value", 5, T::S16)};
constexpr FieldDesc kOscillator[] = {
    F("volume", 1, T::U8),          F("waveform", 2, T::U8),       F("shape", 3, T::U8),
    F("offset", 4, T::S8),          F("colour", 5, T::U8),         F("vibratoDepth", 6, T::U8),
    F("vibratoRate", 7, T::U8),     F("keyTrackAmount", 10, T::U8), F("keyTrackStart", 11, T::U8),
    Operator("outputOp", 12),       F("fineTune", 13, T::S8),      State("phase", 14, T::F64),
    State("vibratoPhase", 22, T::F64)};
constexpr FieldDesc kMasterMix[] = {F("gain", 1, T::S8)};
constexpr FieldDesc kDrawPass[] = {
    Ref("shader", 1, FieldRef::Shader), F("copy", 2, T::U8),          F("instances", 3, T::U16),
    F("gridWidth", 5, T::U16),          F("gridHeight", 7, T::U16),   F("params", 9, T::S16, 15),
    State("lodWidth", 41, T::S32),      State("lodHeight", 45, T::S32)};
constexpr FieldDesc kShaderDef[] = {Name(), F("includeOnly", 33, T::U8), Formed("source", 34, T::Text, 64000, FieldForm::SourceFile)};
constexpr FieldDesc kTimeSpan[] = {F("flag", 1, T::U8), F("samplesA", 2, T::S32), F("samplesB", 6, T::S32)};
constexpr FieldDesc kSaturator[] = {F("drive", 1, T::U8), F("bias", 2, T::U8), F("exponent", 3, T::S16),
                                    F("level", 5, T::U8), F("mix", 6, T::U8),  F("bypass", 7, T::U8)};
constexpr FieldDesc kMultiTap[] = {F("taps", 1, T::U8),   F("spread", 2, T::U16), F("gain", 4, T::S8),
                                   F("bypass", 5, T::U8), State("historyLeft", 6, T::S16, 735),
                                   State("historyRight", 1476, T::S16, 735)};
constexpr FieldDesc kBlendMode[] = {Range("mode", 1, 0, 3), Range("operation", 2, 0, 4)};
constexpr FieldDesc kTargetDef[] = {Name(), Range("sizeCode", 33, 0, 9), Range("formatCode", 34, 0, 3),
                                    F("cube", 35, T::U8), F("noViews", 36, T::U8)};
constexpr FieldDesc kTargetSelect[] = {Ref("target", 1, FieldRef::Target), F("mip", 2, T::U8)};
constexpr FieldDesc kDepthMode[] = {Range("depth", 1, 0, 3)};
constexpr FieldDesc kTextureBind[] = {Range("register", 1, 0, 15),
                                      Formed("target", 2, T::U8, 1, FieldForm::SourceTarget),
                                      Range("filter", 3, 0, 3),
                                      Range("address", 4, 0, 3),
                                      Range("stages", 5, 0, 2),
                                      Range("source", 6, 0, 3)};
constexpr FieldDesc kShaper[] = {F("curve", 1, T::U8), F("gain", 2, T::U16), F("level", 4, T::U8),
                                 F("bypass", 5, T::U8)};
constexpr FieldDesc kFilter[] = {
    F("response", 1, T::U8),        F("frequency", 2, T::S16),      F("gain", 4, T::S16),
    F("bandwidth", 6, T::S16),      F("drive", 8, T::S8),           F("shape", 9, T::U8),
    F("bypass", 10, T::U8),         F("dry", 11, T::U8),            State("outLeft2", 12, T::S16),
    State("outLeft1", 14, T::S16),  State("outRight2", 18, T::S16), State("outRight1", 20, T::S16),
    State("inLeft1", 24, T::F32),   State("inLeft2", 28, T::F32),   State("inLeft3", 32, T::F32),
    State("inRight1", 36, T::F32),  State("inRight2", 40, T::F32),  State("inRight3", 44, T::F32)};
constexpr FieldDesc kDelayLine[] = {
    F("delay", 1, T::U16),          F("delayRows", 3, T::U16),     F("feedback", 5, T::S8),
    F("jitter", 6, T::U16),         F("sweepDepth", 8, T::U16),    F("sweepRate", 10, T::U16),
    F("spread", 12, T::U16),        F("bypass", 14, T::U8),
    State("memoryLeft", 15, T::F32, 44100), State("memoryRight", 176415, T::F32, 44100),
    State("writePosition", 352815, T::S32), State("sweepCounter", 352819, T::F64)};
// ModSource modes above 3 write nothing but still mark their slot: any mode byte plays.
constexpr FieldDesc kModSource[] = {F("mode", 1, T::U8), F("source", 2, T::U8), Slot(3),
                                    Operator("readOp", 4), F("amount", 5, T::S16), F("offset", 7, T::S16)};
constexpr FieldDesc kCullMode[] = {Range("cull", 1, 0, 2)};
constexpr FieldDesc kCamera[] = {
    F("start", 1, T::S16), F("rotX", 3, T::S16), F("rotY", 5, T::S16),  F("rotZ", 7, T::S16),
    F("posX", 9, T::S16),  F("posY", 11, T::S16), F("posZ", 13, T::S16), F("lens", 15, T::U8),
    F("orthographic", 16, T::U8), F("depth", 18, T::U8), F("useDefault", 19, T::U8)};
constexpr FieldDesc kPassOptions[] = {Range("cullOverride", 1, 0, 3), F("pixelShaderMode", 2, T::U8),
                                      F("copyMode", 4, T::U8)};
constexpr FieldDesc kClear[] = {F("colour", 1, T::U8), F("depth", 2, T::U8), F("red", 3, T::U8),
                                F("green", 4, T::U8),  F("blue", 5, T::U8),  F("alpha", 6, T::U8)};
constexpr FieldDesc kMaterialDef[] = {Name(), F("params", 34, T::S16, 15)};
constexpr FieldDesc kMaterialUse[] = {Ref("material", 1, FieldRef::Material)};
constexpr FieldDesc kCopySampler[] = {Range("filter", 1, 0, 2), Range("address", 2, 0, 3)};
constexpr FieldDesc kGridLod[] = {F("lodMin", 1, T::U8), Range("lodMax", 2, 0, 31), F("scale", 3, T::S8),
                                  F("bias", 4, T::S8)};
constexpr FieldDesc kTargetList[] = {Name()};
constexpr FieldDesc kTargetListAdd[] = {Ref("target", 1, FieldRef::Target)};
constexpr FieldDesc kObjectTransform[] = {
    F("posX", 1, T::S16),    F("posY", 3, T::S16),    F("posZ", 5, T::S16),
    F("scaleX", 7, T::S16),  F("scaleY", 9, T::S16),  F("scaleZ", 11, T::S16),
    F("rotX", 13, T::S16),   F("rotY", 15, T::S16),   F("rotZ", 17, T::S16)};
constexpr FieldDesc kGridDensity[] = {F("density", 1, T::U8)};
constexpr FieldDesc kCameraMotion[] = {F("rotX", 1, T::S16), F("rotY", 3, T::S16), F("rotZ", 5, T::S16),
                                       F("posX", 7, T::S16), F("posY", 9, T::S16), F("posZ", 11, T::S16),
                                       F("lens", 13, T::S16)};

constexpr OpcodeDesc Op(uint8_t opcode, std::string_view name, int8_t level, int32_t size,
                        std::span<const FieldDesc> fields = {}) {
  return OpcodeDesc{.opcode = opcode, .name = name, .level = level, .size = size, .fields = fields};
}

constexpr std::array<OpcodeDesc, kOpcodeCount> kOpcodes = {{
    Op(0, "End", 0, 0),
    Op(1, "ProjectStart", 0, 40),
    Op(2, "FrameEnd", 0, 9),
    Op(3, "FrameStart", 0, 9),
    Op(4, "Block", 0, 41, kBlock),
    Op(5, "Return", 1, 9),
    Op(6, "Call", 1, 18, kCall),
    Op(7, "Tempo", 1, 11, kTempo),
    Op(8, "Track", 2, 48, kTrack),
    Op(9, "Pattern", 3, 21, kPattern),
    Op(10, "NoteRow", 4, 17, kNoteRow),
    Op(11, "Envelope", 4, 31, kEnvelope),
    Op(12, "EnvelopePoint", 5, 15, kEnvelopePoint),
    Op(13, "Oscillator", 3, 38, kOscillator),
    Op(14, "SongEnd", 1, 9),
    Op(15, "MasterMix", 2, 10, kMasterMix),
    Op(16, "DrawPass", 1, 69, kDrawPass),
    Op(17, "ShaderDef", 1, 64042, kShaderDef),
    Op(18, "", 0, 0),
    Op(19, "TimeSpan", 1, 18, kTimeSpan),
    Op(20, "Saturator", 3, 16, kSaturator),
    Op(21, "MultiTap", 3, 2954, kMultiTap),
    Op(22, "", 0, 0),
    Op(23, "BlendMode", 1, 11, kBlendMode),
    Op(24, "TargetDef", 1, 45, kTargetDef),
    Op(25, "TargetSelect", 1, 11, kTargetSelect),
    Op(26, "ScreenSelect", 1, 9),
    Op(27, "DepthMode", 1, 10, kDepthMode),
    Op(28, "TextureBind", 2, 15, kTextureBind),
    Op(29, "Shaper", 3, 14, kShaper),
    Op(30, "Filter", 3, 56, kFilter),
    Op(31, "", 0, 0),
    Op(32, "DelayLine", 3, 352835, kDelayLine),
    Op(33, "ModSource", 4, 17, kModSource),
    Op(34, "CullMode", 2, 10, kCullMode),
    Op(35, "", 0, 0),
    Op(36, "", 0, 0),
    Op(37, "Camera", 1, 28, kCamera),
    Op(38, "MipGenerate", 1, 9),
    Op(39, "PassOptions", 2, 13, kPassOptions),
    Op(40, "Clear", 1, 15, kClear),
    Op(41, "MaterialDef", 1, 74, kMaterialDef),
    Op(42, "MaterialUse", 2, 10, kMaterialUse),
    Op(43, "CopySampler", 1, 11, kCopySampler),
    Op(44, "", 0, 0),
    Op(45, "GridLod", 2, 13, kGridLod),
    Op(46, "TargetList", 1, 41, kTargetList),
    Op(47, "TargetListAdd", 2, 10, kTargetListAdd),
    Op(48, "TargetListSelect", 1, 10),
    Op(49, "", 0, 0),
    Op(50, "ObjectTransform", 2, 35, kObjectTransform),
    Op(51, "GridDensity", 1, 10, kGridDensity),
    Op(52, "", 0, 0),
    Op(53, "CameraMotion", 2, 23, kCameraMotion),
}};

// Every entry sits at its own opcode, and every field lies inside its record
// before the reserved tail.
constexpr bool SchemaIsConsistent() {
  for (int i = 0; i < kOpcodeCount; ++i) {
    const OpcodeDesc& op = kOpcodes[i];
    if (op.opcode != i) return false;
    for (const FieldDesc& f : op.fields) {
      uint32_t element = (f.type == T::U16 || f.type == T::S16) ? 2
                         : (f.type == T::U32 || f.type == T::S32 || f.type == T::F32) ? 4
                         : f.type == T::F64 ? 8 : 1;
      if (f.offset < 1 || f.offset + element * f.count > uint32_t(op.size - kReservedTailBytes)) return false;
    }
  }
  return true;
}
static_assert(SchemaIsConsistent(), "a field lies outside its command");

constexpr OpcodeDesc kUnassigned{};

}  // namespace

uint32_t ElementSize(FieldType type) {
  switch (type) {
    case T::U16: case T::S16: return 2;
    case T::U32: case T::S32: case T::F32: return 4;
    case T::F64: return 8;
    case T::U8: case T::S8: case T::Name: case T::Text: case T::Bytes: return 1;
  }
  return 1;
}

std::string_view RefNoun(FieldRef ref) {
  switch (ref) {
    case FieldRef::Block: return "block";
    case FieldRef::Shader: return "shader";
    case FieldRef::Target: return "target";
    case FieldRef::Material: return "material";
    case FieldRef::None: return "";
  }
  return "";
}

FieldRef RefIn(const uint8_t* command, const FieldDesc& field) {
  if (field.form != FieldForm::SourceTarget) return field.ref;
  const FieldDesc* source = Describe(command[0]).Field("source");
  return source != nullptr && command[source->offset] <= 1 ? FieldRef::Target : FieldRef::None;
}

uint32_t FieldDesc::Width() const { return ElementSize(type) * count; }

const FieldDesc* OpcodeDesc::Field(std::string_view fieldName) const {
  for (const FieldDesc& f : fields)
    if (f.name == fieldName) return &f;
  return nullptr;
}

const OpcodeDesc& Describe(uint8_t opcode) {
  return opcode < kOpcodeCount ? kOpcodes[opcode] : kUnassigned;
}

std::optional<uint8_t> OpcodeByName(std::string_view name) {
  for (const OpcodeDesc& op : kOpcodes)
    if (op.Assigned() && op.name == name) return op.opcode;
  return std::nullopt;
}

}  // namespace fx
