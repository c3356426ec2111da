// Typed field descriptors for the handlers: cmd::Filter::frequency is the
// offset, element type, modulation slot and scale of that field, taken from
// the schema's row at compile time (a name or a type that does not match its
// row does not compile). Handlers read and write their commands only through
// these, never at a literal offset.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "program/bytes.h"
#include "program/schema_rows.h"

namespace fx {

template <typename V>
struct Field {
  uint32_t offset = 0;
  uint32_t count = 1;
  int8_t slot = -1;  // the modulation slot the field is read through, -1 for none
  float scale = 0.0f;
};

template <typename V>
consteval bool TypeMatches(FieldType type) {
  switch (type) {
    case FieldType::U8: return std::is_same_v<V, uint8_t>;
    case FieldType::S8: return std::is_same_v<V, int8_t>;
    case FieldType::U16: return std::is_same_v<V, uint16_t>;
    case FieldType::S16: return std::is_same_v<V, int16_t>;
    case FieldType::U32: return std::is_same_v<V, uint32_t>;
    case FieldType::S32: return std::is_same_v<V, int32_t>;
    case FieldType::F32: return std::is_same_v<V, float>;
    case FieldType::F64: return std::is_same_v<V, double>;
    case FieldType::Name: case FieldType::Text: return std::is_same_v<V, char>;
    case FieldType::Bytes: return std::is_same_v<V, uint8_t>;
  }
  return false;
}

// The descriptor of the row named fieldName; a compile error when no row has
// that name or its type is not V.
template <typename V>
consteval Field<V> FieldOf(std::span<const FieldDesc> fieldRows, std::string_view fieldName) {
  for (const FieldDesc& f : fieldRows) {
    if (f.name != fieldName) continue;
    if (!TypeMatches<V>(f.type)) throw "the field's type differs from its row";
    return Field<V>{f.offset, f.count, f.slot, f.scale};
  }
  throw "no row of this command has that name";
}

template <typename V>
inline V Read(const uint8_t* command, Field<V> f) {
  return ReadLE<V>(command, f.offset);
}
// Element i of an array field.
template <typename V>
inline V Read(const uint8_t* command, Field<V> f, int64_t i) {
  return ReadLE<V>(command, f.offset + i * static_cast<int64_t>(sizeof(V)));
}
template <typename V>
inline void Write(uint8_t* command, Field<V> f, std::type_identity_t<V> value) {
  WriteLE<V>(command, f.offset, value);
}
template <typename V>
inline void Write(uint8_t* command, Field<V> f, int64_t i, std::type_identity_t<V> value) {
  WriteLE<V>(command, f.offset + i * static_cast<int64_t>(sizeof(V)), value);
}
// Where a text or name field starts.
template <typename V>
inline const uint8_t* At(const uint8_t* command, Field<V> f) {
  return command + f.offset;
}

namespace cmd {

struct Block {
  static constexpr auto name = FieldOf<char>(rows::kBlockFields, "name");
};
struct Call {
  static constexpr auto block = FieldOf<uint8_t>(rows::kCallFields, "block");
  static constexpr auto windowOn = FieldOf<uint8_t>(rows::kCallFields, "windowOn");
  static constexpr auto windowStart = FieldOf<int16_t>(rows::kCallFields, "windowStart");
  static constexpr auto windowLength = FieldOf<int16_t>(rows::kCallFields, "windowLength");
  static constexpr auto depthCamera = FieldOf<uint8_t>(rows::kCallFields, "depthCamera");
};
struct Tempo {
  static constexpr auto tempo = FieldOf<int16_t>(rows::kTempoFields, "tempo");
};
struct Track {
  static constexpr auto name = FieldOf<char>(rows::kTrackFields, "name");
  static constexpr auto volume = FieldOf<uint8_t>(rows::kTrackFields, "volume");
  static constexpr auto pan = FieldOf<int8_t>(rows::kTrackFields, "pan");
  static constexpr auto mute = FieldOf<uint8_t>(rows::kTrackFields, "mute");
  static constexpr auto solo = FieldOf<uint8_t>(rows::kTrackFields, "solo");
};
struct Pattern {
  static constexpr auto start = FieldOf<int32_t>(rows::kPatternFields, "start");
  static constexpr auto rows = FieldOf<int16_t>(rows::kPatternFields, "rows");
  static constexpr auto repeats = FieldOf<int16_t>(rows::kPatternFields, "repeats");
  static constexpr auto speed = FieldOf<int8_t>(rows::kPatternFields, "speed");
  static constexpr auto swing = FieldOf<int8_t>(rows::kPatternFields, "swing");
};
struct NoteRow {
  static constexpr auto note = FieldOf<uint8_t>(rows::kNoteRowFields, "note");
  static constexpr auto legato = FieldOf<uint8_t>(rows::kNoteRowFields, "legato");
  static constexpr auto gap = FieldOf<uint8_t>(rows::kNoteRowFields, "gap");
  static constexpr auto tag = FieldOf<uint8_t>(rows::kNoteRowFields, "tag");
  static constexpr auto params = FieldOf<uint8_t>(rows::kNoteRowFields, "params");
};
struct Envelope {
  static constexpr auto time = FieldOf<int32_t>(rows::kEnvelopeFields, "time");
  static constexpr auto value = FieldOf<int16_t>(rows::kEnvelopeFields, "value");
  static constexpr auto tagFilter = FieldOf<uint8_t>(rows::kEnvelopeFields, "tagFilter");
  static constexpr auto writeOp = FieldOf<uint8_t>(rows::kEnvelopeFields, "writeOp");
  static constexpr auto slot = FieldOf<uint8_t>(rows::kEnvelopeFields, "slot");
  static constexpr auto readOp = FieldOf<uint8_t>(rows::kEnvelopeFields, "readOp");
  static constexpr auto rangeLow = FieldOf<int16_t>(rows::kEnvelopeFields, "rangeLow");
  static constexpr auto rangeHigh = FieldOf<int16_t>(rows::kEnvelopeFields, "rangeHigh");
  static constexpr auto noteRelative = FieldOf<uint8_t>(rows::kEnvelopeFields, "noteRelative");
  static constexpr auto loopOn = FieldOf<uint8_t>(rows::kEnvelopeFields, "loopOn");
  static constexpr auto loopStart = FieldOf<uint8_t>(rows::kEnvelopeFields, "loopStart");
  static constexpr auto loopEnd = FieldOf<uint8_t>(rows::kEnvelopeFields, "loopEnd");
  static constexpr auto smoothing = FieldOf<float>(rows::kEnvelopeFields, "smoothing");
};
struct EnvelopePoint {
  static constexpr auto time = FieldOf<int32_t>(rows::kEnvelopePointFields, "time");
  static constexpr auto value = FieldOf<int16_t>(rows::kEnvelopePointFields, "value");
};
struct Oscillator {
  static constexpr auto volume = FieldOf<uint8_t>(rows::kOscillatorFields, "volume");
  static constexpr auto waveform = FieldOf<uint8_t>(rows::kOscillatorFields, "waveform");
  static constexpr auto shape = FieldOf<uint8_t>(rows::kOscillatorFields, "shape");
  static constexpr auto offset = FieldOf<int8_t>(rows::kOscillatorFields, "offset");
  static constexpr auto colour = FieldOf<uint8_t>(rows::kOscillatorFields, "colour");
  static constexpr auto vibratoDepth = FieldOf<uint8_t>(rows::kOscillatorFields, "vibratoDepth");
  static constexpr auto vibratoRate = FieldOf<uint8_t>(rows::kOscillatorFields, "vibratoRate");
  static constexpr auto keyTrackAmount = FieldOf<uint8_t>(rows::kOscillatorFields, "keyTrackAmount");
  static constexpr auto keyTrackStart = FieldOf<uint8_t>(rows::kOscillatorFields, "keyTrackStart");
  static constexpr auto outputOp = FieldOf<uint8_t>(rows::kOscillatorFields, "outputOp");
  static constexpr auto fineTune = FieldOf<int8_t>(rows::kOscillatorFields, "fineTune");
  static constexpr auto phase = FieldOf<double>(rows::kOscillatorFields, "phase");
  static constexpr auto vibratoPhase = FieldOf<double>(rows::kOscillatorFields, "vibratoPhase");
};
struct MasterMix {
  static constexpr auto gain = FieldOf<int8_t>(rows::kMasterMixFields, "gain");
};
struct DrawPass {
  static constexpr auto shader = FieldOf<uint8_t>(rows::kDrawPassFields, "shader");
  static constexpr auto copy = FieldOf<uint8_t>(rows::kDrawPassFields, "copy");
  static constexpr auto instances = FieldOf<uint16_t>(rows::kDrawPassFields, "instances");
  static constexpr auto gridWidth = FieldOf<uint16_t>(rows::kDrawPassFields, "gridWidth");
  static constexpr auto gridHeight = FieldOf<uint16_t>(rows::kDrawPassFields, "gridHeight");
  static constexpr auto params = FieldOf<int16_t>(rows::kDrawPassFields, "params");
  static constexpr auto lodWidth = FieldOf<int32_t>(rows::kDrawPassFields, "lodWidth");
  static constexpr auto lodHeight = FieldOf<int32_t>(rows::kDrawPassFields, "lodHeight");
};
struct ShaderDef {
  static constexpr auto name = FieldOf<char>(rows::kShaderDefFields, "name");
  static constexpr auto includeOnly = FieldOf<uint8_t>(rows::kShaderDefFields, "includeOnly");
  static constexpr auto source = FieldOf<char>(rows::kShaderDefFields, "source");
};
struct TimeSpan {
  static constexpr auto flag = FieldOf<uint8_t>(rows::kTimeSpanFields, "flag");
  static constexpr auto samplesA = FieldOf<int32_t>(rows::kTimeSpanFields, "samplesA");
  static constexpr auto samplesB = FieldOf<int32_t>(rows::kTimeSpanFields, "samplesB");
};
struct Saturator {
  static constexpr auto drive = FieldOf<uint8_t>(rows::kSaturatorFields, "drive");
  static constexpr auto bias = FieldOf<uint8_t>(rows::kSaturatorFields, "bias");
  static constexpr auto exponent = FieldOf<int16_t>(rows::kSaturatorFields, "exponent");
  static constexpr auto level = FieldOf<uint8_t>(rows::kSaturatorFields, "level");
  static constexpr auto mix = FieldOf<uint8_t>(rows::kSaturatorFields, "mix");
  static constexpr auto bypass = FieldOf<uint8_t>(rows::kSaturatorFields, "bypass");
};
struct MultiTap {
  static constexpr auto taps = FieldOf<uint8_t>(rows::kMultiTapFields, "taps");
  static constexpr auto spread = FieldOf<uint16_t>(rows::kMultiTapFields, "spread");
  static constexpr auto gain = FieldOf<int8_t>(rows::kMultiTapFields, "gain");
  static constexpr auto bypass = FieldOf<uint8_t>(rows::kMultiTapFields, "bypass");
  static constexpr auto historyLeft = FieldOf<int16_t>(rows::kMultiTapFields, "historyLeft");
  static constexpr auto historyRight = FieldOf<int16_t>(rows::kMultiTapFields, "historyRight");
};
struct BlendMode {
  static constexpr auto mode = FieldOf<uint8_t>(rows::kBlendModeFields, "mode");
  static constexpr auto operation = FieldOf<uint8_t>(rows::kBlendModeFields, "operation");
};
struct TargetDef {
  static constexpr auto name = FieldOf<char>(rows::kTargetDefFields, "name");
  static constexpr auto sizeCode = FieldOf<uint8_t>(rows::kTargetDefFields, "sizeCode");
  static constexpr auto formatCode = FieldOf<uint8_t>(rows::kTargetDefFields, "formatCode");
  static constexpr auto cube = FieldOf<uint8_t>(rows::kTargetDefFields, "cube");
  static constexpr auto noViews = FieldOf<uint8_t>(rows::kTargetDefFields, "noViews");
};
struct TargetSelect {
  static constexpr auto target = FieldOf<uint8_t>(rows::kTargetSelectFields, "target");
  static constexpr auto mip = FieldOf<uint8_t>(rows::kTargetSelectFields, "mip");
};
struct DepthMode {
  static constexpr auto depth = FieldOf<uint8_t>(rows::kDepthModeFields, "depth");
};
struct TextureBind {
  static constexpr auto registerIndex = FieldOf<uint8_t>(rows::kTextureBindFields, "register");  // "register" is a keyword
  static constexpr auto target = FieldOf<uint8_t>(rows::kTextureBindFields, "target");
  static constexpr auto filter = FieldOf<uint8_t>(rows::kTextureBindFields, "filter");
  static constexpr auto address = FieldOf<uint8_t>(rows::kTextureBindFields, "address");
  static constexpr auto stages = FieldOf<uint8_t>(rows::kTextureBindFields, "stages");
  static constexpr auto source = FieldOf<uint8_t>(rows::kTextureBindFields, "source");
};
struct Shaper {
  static constexpr auto curve = FieldOf<uint8_t>(rows::kShaperFields, "curve");
  static constexpr auto gain = FieldOf<uint16_t>(rows::kShaperFields, "gain");
  static constexpr auto level = FieldOf<uint8_t>(rows::kShaperFields, "level");
  static constexpr auto bypass = FieldOf<uint8_t>(rows::kShaperFields, "bypass");
};
struct Filter {
  static constexpr auto response = FieldOf<uint8_t>(rows::kFilterFields, "response");
  static constexpr auto frequency = FieldOf<int16_t>(rows::kFilterFields, "frequency");
  static constexpr auto gain = FieldOf<int16_t>(rows::kFilterFields, "gain");
  static constexpr auto bandwidth = FieldOf<int16_t>(rows::kFilterFields, "bandwidth");
  static constexpr auto drive = FieldOf<int8_t>(rows::kFilterFields, "drive");
  static constexpr auto shape = FieldOf<uint8_t>(rows::kFilterFields, "shape");
  static constexpr auto bypass = FieldOf<uint8_t>(rows::kFilterFields, "bypass");
  static constexpr auto dry = FieldOf<uint8_t>(rows::kFilterFields, "dry");
  static constexpr auto outLeft2 = FieldOf<int16_t>(rows::kFilterFields, "outLeft2");
  static constexpr auto outLeft1 = FieldOf<int16_t>(rows::kFilterFields, "outLeft1");
  static constexpr auto outRight2 = FieldOf<int16_t>(rows::kFilterFields, "outRight2");
  static constexpr auto outRight1 = FieldOf<int16_t>(rows::kFilterFields, "outRight1");
  static constexpr auto inLeft1 = FieldOf<float>(rows::kFilterFields, "inLeft1");
  static constexpr auto inLeft2 = FieldOf<float>(rows::kFilterFields, "inLeft2");
  static constexpr auto inLeft3 = FieldOf<float>(rows::kFilterFields, "inLeft3");
  static constexpr auto inRight1 = FieldOf<float>(rows::kFilterFields, "inRight1");
  static constexpr auto inRight2 = FieldOf<float>(rows::kFilterFields, "inRight2");
  static constexpr auto inRight3 = FieldOf<float>(rows::kFilterFields, "inRight3");
};
struct DelayLine {
  static constexpr auto delay = FieldOf<uint16_t>(rows::kDelayLineFields, "delay");
  static constexpr auto delayRows = FieldOf<uint16_t>(rows::kDelayLineFields, "delayRows");
  static constexpr auto feedback = FieldOf<int8_t>(rows::kDelayLineFields, "feedback");
  static constexpr auto jitter = FieldOf<uint16_t>(rows::kDelayLineFields, "jitter");
  static constexpr auto sweepDepth = FieldOf<uint16_t>(rows::kDelayLineFields, "sweepDepth");
  static constexpr auto sweepRate = FieldOf<uint16_t>(rows::kDelayLineFields, "sweepRate");
  static constexpr auto spread = FieldOf<uint16_t>(rows::kDelayLineFields, "spread");
  static constexpr auto bypass = FieldOf<uint8_t>(rows::kDelayLineFields, "bypass");
  static constexpr auto memoryLeft = FieldOf<float>(rows::kDelayLineFields, "memoryLeft");
  static constexpr auto memoryRight = FieldOf<float>(rows::kDelayLineFields, "memoryRight");
  static constexpr auto writePosition = FieldOf<int32_t>(rows::kDelayLineFields, "writePosition");
  static constexpr auto sweepCounter = FieldOf<double>(rows::kDelayLineFields, "sweepCounter");
};
struct ModSource {
  static constexpr auto mode = FieldOf<uint8_t>(rows::kModSourceFields, "mode");
  static constexpr auto source = FieldOf<uint8_t>(rows::kModSourceFields, "source");
  static constexpr auto slot = FieldOf<uint8_t>(rows::kModSourceFields, "slot");
  static constexpr auto readOp = FieldOf<uint8_t>(rows::kModSourceFields, "readOp");
  static constexpr auto amount = FieldOf<int16_t>(rows::kModSourceFields, "amount");
  static constexpr auto offset = FieldOf<int16_t>(rows::kModSourceFields, "offset");
};
struct CullMode {
  static constexpr auto cull = FieldOf<uint8_t>(rows::kCullModeFields, "cull");
};
struct Camera {
  static constexpr auto start = FieldOf<int16_t>(rows::kCameraFields, "start");
  static constexpr auto rotX = FieldOf<int16_t>(rows::kCameraFields, "rotX");
  static constexpr auto rotY = FieldOf<int16_t>(rows::kCameraFields, "rotY");
  static constexpr auto rotZ = FieldOf<int16_t>(rows::kCameraFields, "rotZ");
  static constexpr auto posX = FieldOf<int16_t>(rows::kCameraFields, "posX");
  static constexpr auto posY = FieldOf<int16_t>(rows::kCameraFields, "posY");
  static constexpr auto posZ = FieldOf<int16_t>(rows::kCameraFields, "posZ");
  static constexpr auto lens = FieldOf<uint8_t>(rows::kCameraFields, "lens");
  static constexpr auto orthographic = FieldOf<uint8_t>(rows::kCameraFields, "orthographic");
  static constexpr auto depth = FieldOf<uint8_t>(rows::kCameraFields, "depth");
  static constexpr auto useDefault = FieldOf<uint8_t>(rows::kCameraFields, "useDefault");
};
struct PassOptions {
  static constexpr auto cullOverride = FieldOf<uint8_t>(rows::kPassOptionsFields, "cullOverride");
  static constexpr auto pixelShaderMode = FieldOf<uint8_t>(rows::kPassOptionsFields, "pixelShaderMode");
  static constexpr auto copyMode = FieldOf<uint8_t>(rows::kPassOptionsFields, "copyMode");
};
struct Clear {
  static constexpr auto colour = FieldOf<uint8_t>(rows::kClearFields, "colour");
  static constexpr auto depth = FieldOf<uint8_t>(rows::kClearFields, "depth");
  static constexpr auto red = FieldOf<uint8_t>(rows::kClearFields, "red");
  static constexpr auto green = FieldOf<uint8_t>(rows::kClearFields, "green");
  static constexpr auto blue = FieldOf<uint8_t>(rows::kClearFields, "blue");
  static constexpr auto alpha = FieldOf<uint8_t>(rows::kClearFields, "alpha");
};
struct MaterialDef {
  static constexpr auto name = FieldOf<char>(rows::kMaterialDefFields, "name");
  static constexpr auto params = FieldOf<int16_t>(rows::kMaterialDefFields, "params");
};
struct MaterialUse {
  static constexpr auto material = FieldOf<uint8_t>(rows::kMaterialUseFields, "material");
};
struct CopySampler {
  static constexpr auto filter = FieldOf<uint8_t>(rows::kCopySamplerFields, "filter");
  static constexpr auto address = FieldOf<uint8_t>(rows::kCopySamplerFields, "address");
};
struct GridLod {
  static constexpr auto lodMin = FieldOf<uint8_t>(rows::kGridLodFields, "lodMin");
  static constexpr auto lodMax = FieldOf<uint8_t>(rows::kGridLodFields, "lodMax");
  static constexpr auto scale = FieldOf<int8_t>(rows::kGridLodFields, "scale");
  static constexpr auto bias = FieldOf<int8_t>(rows::kGridLodFields, "bias");
};
struct TargetList {
  static constexpr auto name = FieldOf<char>(rows::kTargetListFields, "name");
};
struct TargetListAdd {
  static constexpr auto target = FieldOf<uint8_t>(rows::kTargetListAddFields, "target");
};
struct ObjectTransform {
  static constexpr auto posX = FieldOf<int16_t>(rows::kObjectTransformFields, "posX");
  static constexpr auto posY = FieldOf<int16_t>(rows::kObjectTransformFields, "posY");
  static constexpr auto posZ = FieldOf<int16_t>(rows::kObjectTransformFields, "posZ");
  static constexpr auto scaleX = FieldOf<int16_t>(rows::kObjectTransformFields, "scaleX");
  static constexpr auto scaleY = FieldOf<int16_t>(rows::kObjectTransformFields, "scaleY");
  static constexpr auto scaleZ = FieldOf<int16_t>(rows::kObjectTransformFields, "scaleZ");
  static constexpr auto rotX = FieldOf<int16_t>(rows::kObjectTransformFields, "rotX");
  static constexpr auto rotY = FieldOf<int16_t>(rows::kObjectTransformFields, "rotY");
  static constexpr auto rotZ = FieldOf<int16_t>(rows::kObjectTransformFields, "rotZ");
};
struct GridDensity {
  static constexpr auto density = FieldOf<uint8_t>(rows::kGridDensityFields, "density");
};
struct CameraMotion {
  static constexpr auto rotX = FieldOf<int16_t>(rows::kCameraMotionFields, "rotX");
  static constexpr auto rotY = FieldOf<int16_t>(rows::kCameraMotionFields, "rotY");
  static constexpr auto rotZ = FieldOf<int16_t>(rows::kCameraMotionFields, "rotZ");
  static constexpr auto posX = FieldOf<int16_t>(rows::kCameraMotionFields, "posX");
  static constexpr auto posY = FieldOf<int16_t>(rows::kCameraMotionFields, "posY");
  static constexpr auto posZ = FieldOf<int16_t>(rows::kCameraMotionFields, "posZ");
  static constexpr auto lens = FieldOf<int16_t>(rows::kCameraMotionFields, "lens");
};

}  // namespace cmd
}  // namespace fx
