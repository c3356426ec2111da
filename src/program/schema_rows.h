// The rows of the command schema: every field of every command with its
// offset, type, range, unit, codes, modulation slot and scale, and meaning.
// schema.cpp gathers them into the opcode table; program/fields.h derives the
// handlers' typed field descriptors from them at compile time.
#pragma once

#include "program/schema.h"

namespace fx::rows {

using T = FieldType;

// Base of every row: a Param with no reference and the plain form, and no load-time range, because
// the default minValue 1 exceeds maxValue 0 until In sets both.
constexpr FieldDesc F(std::string_view name, uint32_t offset, FieldType type, uint32_t count = 1) {
  FieldDesc f;
  f.name = name;
  f.offset = offset;
  f.type = type;
  f.count = count;
  return f;
}
// Same row marked State: bytes the player writes back into its own command, such as an
// oscillator's phase.
constexpr FieldDesc State(std::string_view name, uint32_t offset, FieldType type, uint32_t count = 1) {
  FieldDesc f = F(name, offset, type, count);
  f.role = FieldRole::State;
  return f;
}
// A reference is always one U8 byte, so it can name at most 256 entries of its table (indexes 0 ..
// 255).
constexpr FieldDesc Ref(std::string_view name, uint32_t offset, FieldRef ref) {
  FieldDesc f = F(name, offset, T::U8);
  f.ref = ref;
  return f;
}
// Sets the text form only; the caller gives the count explicitly, for instance 64,000 bytes of
// HLSL.
constexpr FieldDesc Formed(std::string_view name, uint32_t offset, FieldType type, uint32_t count, FieldForm form) {
  FieldDesc f = F(name, offset, type, count);
  f.form = form;
  return f;
}
// 32 bytes from offset 1, so a name ends at offset 33; Block's size 41 is exactly 33 plus the
// 8-byte tail.
constexpr FieldDesc Name(uint32_t offset = 1) { return F("name", offset, T::Name, kNameBytes); }

// Code tables.
inline constexpr CodeName kCombineOps[] = {
    {0, "replace", "the modulation alone (b)"}, {1, "add", "a + b"}, {2, "subtract", "a - b"},
    {3, "multiply", "a * b"}, {4, "divide", "a / b"}};
// Shared by Shaper's curve and Filter's feedback shape. Neither field sets a range, so other
// values load and, for Shaper, pass the input through. The clip limit of 32,767 is the largest S16
// sample.
inline constexpr CodeName kShapes[] = {
    {0, "clip", "limited to +-32,767"}, {1, "fold", "the excess folded back between the limits"},
    {2, "tanh", "soft saturation"}, {3, "sine", "a sine of the input"},
    {4, "warm", "asymmetric soft curve"}, {5, "bright", "curve that adds high harmonics"}};
// Oscillator waveforms; the field has no range, so other values load and sound as silence.
inline constexpr CodeName kWaveforms[] = {
    {0, "sine", "a sine"}, {1, "noise", "white noise"},
    {2, "triangle", "a cosine turning into a triangle as shape grows"},
    {3, "saw", "a falling saw, its edge softened by shape"},
    {4, "square", "a square whose duty cycle offset sets"}};
// Filter responses 0 .. 4; only peak reads the gain field.
inline constexpr CodeName kResponses[] = {
    {0, "lowpass", "low-pass"}, {1, "highpass", "high-pass"}, {2, "bandpass", "band-pass, 0 dB peak"},
    {3, "notch", "notch"}, {4, "peak", "peaking EQ by gain"}};
// ModSource modes. The field takes no range, so a mode above 3 still loads, writes nothing and
// marks the slot.
inline constexpr CodeName kModModes[] = {
    {0, "track", "the left samples of a track's block, source = the track index"},
    {1, "lane", "a row parameter (source 0..3) or the row tag (source 4)"},
    {2, "period", "the note's period in samples: a DelayLine fed this way resonates at the note"},
    {3, "period3", "the same as period"}};
// Codes 0 .. 6 are squares of 32 << code: code 4 is 32 << 4 = 512. Codes 7 .. 9 follow the screen
// size. TargetDef limits the field to 0 .. 9.
inline constexpr CodeName kSizeCodes[] = {
    {0, "s32", "32 x 32, mips"},       {1, "s64", "64 x 64, mips"},     {2, "s128", "128 x 128, mips"},
    {3, "s256", "256 x 256, mips"},    {4, "s512", "512 x 512, mips"},  {5, "s1024", "1024 x 1024, mips"},
    {6, "s2048", "2048 x 2048, mips"}, {7, "screen", "the screen size"}, {8, "half", "half the screen size"},
    {9, "quarter", "a quarter of the screen size"}};
// TargetDef colour formats, range 0 .. 3.
inline constexpr CodeName kFormatCodes[] = {
    {0, "rgba8", "8-bit unsigned normalised"}, {1, "rgba8snorm", "8-bit signed normalised"},
    {2, "rgba16f", "16-bit float"}, {3, "rgba32f", "32-bit float"}};
// BlendMode factors, range 0 .. 3; opaque and unblended both draw without blending.
inline constexpr CodeName kBlendModes[] = {
    {0, "opaque", "no blending"}, {1, "alpha", "source alpha over the target"},
    {2, "premultiplied", "colour plus target x (1 - source alpha)"},
    {3, "unblended", "no blending (additive factors set but off)"}};
// BlendMode operations, range 0 .. 4, applied to source and target.
inline constexpr CodeName kBlendOps[] = {
    {0, "add", "source + target"}, {1, "subtract", "source - target"}, {2, "revsubtract", "target - source"},
    {3, "min", "the smaller"}, {4, "max", "the larger"}};
// DepthMode codes: bit pattern aside, off neither tests nor writes and write skips the test.
inline constexpr CodeName kDepthModes[] = {
    {0, "off", "no test, no write"}, {1, "testwrite", "test and write"},
    {2, "test", "test, no write"}, {3, "write", "write without testing"}};
// CullMode codes 0 .. 2; a PassOptions override can replace them.
inline constexpr CodeName kCullModes[] = {{0, "none", "draw both faces"}, {1, "front", "cull front faces"},
                                          {2, "back", "cull back faces"}};
// PassOptions overrides. Codes 1 .. 3 are the CullMode codes 0 .. 2 shifted by one: override 3
// culls back faces like cull code 2, and 0 keeps each CullMode's own code.
inline constexpr CodeName kCullOverrides[] = {
    {0, "own", "each CullMode uses its own code"}, {1, "none", "every CullMode culls nothing"},
    {2, "front", "every CullMode culls front faces"}, {3, "back", "every CullMode culls back faces"}};
// A filter and an address pick sampler filter x 4 + address: point with wrap is 1 x 4 + 3 = 7.
// Shadow, 3 x 4 = 12, is the last of the 13 samplers and ignores the address.
inline constexpr CodeName kSamplerFilters[] = {
    {0, "linear", "linear, mips linear"}, {1, "point", "nearest texel"},
    {2, "minpoint", "point when minifying, linear when magnifying"}, {3, "shadow", "the shadow comparison sampler"}};
// Bit 0 wraps u and bit 1 wraps v, so wrap (3) is wrapu (1) and wrapv (2) together.
inline constexpr CodeName kAddresses[] = {{0, "clamp", "clamp u and v"}, {1, "wrapu", "wrap u, clamp v"},
                                          {2, "wrapv", "clamp u, wrap v"}, {3, "wrap", "wrap u and v"}};
// TextureBind stages, range 0 .. 2 but lenient: other values load with a warning and bind nothing.
inline constexpr CodeName kStages[] = {{0, "pixel", "pixel shader"}, {1, "vertex", "vertex shader"},
                                       {2, "both", "both stages"}};
// Sources 0 and 1 read a declared target, so RefIn treats TextureBind's target byte as a target
// index. Sources 2 and 3 read copies of the current target, and the byte stays a plain number.
inline constexpr CodeName kTextureSources[] = {
    {0, "colour", "the target's colour"}, {1, "depth", "the target's depth"},
    {2, "colourcopy", "a copy of the current target's colour"},
    {3, "depthcopy", "a copy of the current target's depth"}};
// DrawPass copy requests; the copies feed TextureBind sources 2 and 3.
inline constexpr CodeName kCopyRequests[] = {
    {0, "none", "no copy"}, {1, "copy", "copies the current target before drawing"},
    {2, "copymips", "generates the current target's mips, then copies it"}};

// Modulation slots 0 .. 31 and the five combine operators.
constexpr FieldDesc SlotField(uint32_t offset) {
  // Slots 0 .. 31, checked at load because In gives the field a range.
  return F("slot", offset, T::U8).In(0, 31).Means("modulation slot of the device that the curve or source writes");
}
// Range 0 .. 4 matches the five entries of kCombineOps, so any loaded operator has a name.
constexpr FieldDesc Operator(std::string_view name, uint32_t offset) {
  return F(name, offset, T::U8).In(0, 4).Codes(kCombineOps);
}
// No range: any non-zero byte turns the effect off.
constexpr FieldDesc Bypass(uint32_t offset) { return F("bypass", offset, T::U8).Means("non-zero turns the effect off"); }

// Slots a device reads that no field of its command feeds.
inline constexpr CodeName kOscillatorExtraSlots[] = {
    {7, "frequency", "the frequency in Hz after vibrato, read with scale 1: an Envelope on it with replace sets the pitch"}};

// Field layouts. Bytes no field covers are not read; the last 8 bytes of every
// command of opcode 1 .. 53 are the reserved tail.
inline constexpr std::span<const FieldDesc> kEndFields{};
// ProjectStart is 40 bytes with no fields: the opcode, 31 bytes nothing reads, and the 8-byte
// tail.
inline constexpr std::span<const FieldDesc> kProjectStartFields{};
// FrameEnd, like every 9-byte command listed here, is its opcode byte plus the 8-byte tail.
inline constexpr std::span<const FieldDesc> kFrameEndFields{};
inline constexpr std::span<const FieldDesc> kFrameStartFields{};
inline constexpr std::span<const FieldDesc> kReturnFields{};
inline constexpr std::span<const FieldDesc> kSongEndFields{};
inline constexpr std::span<const FieldDesc> kScreenSelectFields{};
inline constexpr std::span<const FieldDesc> kMipGenerateFields{};
inline constexpr std::span<const FieldDesc> kTargetListSelectFields{};

// The name is only for #include and the text form; calls reach a block by its order among the
// Blocks.
inline constexpr FieldDesc kBlockFields[] = {Name().Means("the block's name; calls use its index, #include its name")};
// windowStart and windowLength take musical time at 735 samples per frame. Bytes 5 and 6 lie
// between them and are not read. depthCamera at 9 ends at 10, exactly 18 − 8.
inline constexpr FieldDesc kCallFields[] = {
    Ref("block", 1, FieldRef::Block).Means("the block to run: index among the Blocks of the stream, or its name"),
    F("windowOn", 2, T::U8).Means("non-zero: call only while the frame lies inside the window"),
    F("windowStart", 3, T::S16).Unit("frames").Time(kTimeFrames).Means("first frame of the window"),
    F("windowLength", 7, T::S16).Unit("frames").Time(kTimeFrames).Means("length of the window"),
    F("depthCamera", 9, T::U8).Means("1: the block draws from the depth camera (the shadow-map pass)")};
// S16 beats per minute with no range; Pattern's row length divides by it.
inline constexpr FieldDesc kTempoFields[] = {F("tempo", 1, T::S16).Unit("beats per minute").Means("the song's tempo")};
// Volume starts at 33, right after the 32-byte name. Byte 35 lies between pan and mute. Solo ends
// at 38, before the tail at 40.
inline constexpr FieldDesc kTrackFields[] = {
    Name().Means("the track's name; the player does not read it"),
    F("volume", 33, T::U8).Unit("1/255").Means("track volume, 255 = full"),
    F("pan", 34, T::S8).Means("-128 full left, 0 centre, 127 full right"),
    F("mute", 36, T::U8).Means("1 silences the track"),
    F("solo", 37, T::U8).Means("1: only soloed tracks sound")};
// With speed 4 and tempo 120 a row lasts 2,646,000 / 480 = 5,512.5 samples. Byte 9, between
// repeats and speed, is not read.
inline constexpr FieldDesc kPatternFields[] = {
    F("start", 1, T::S32).Unit("samples").Time(kTimeSamples).Means("song sample of row 0"),
    F("rows", 5, T::S16).Unit("rows").Means("rows in one repeat"),
    F("repeats", 7, T::S16).Means("how many times the rows play"),
    F("speed", 10, T::S8).Unit("rows per beat").Means("rows per beat: a row lasts 44,100 x 60 / (speed x tempo) samples"),
    F("swing", 11, T::S8).Unit("percent of a row").Means("moves odd rows earlier, even rows later")};
// The four params fill bytes 5 .. 8 and end at 9, exactly 17 − 8; ModSource lanes 0 .. 3 read
// them, lane 4 the tag.
inline constexpr FieldDesc kNoteRowFields[] = {
    Formed("note", 1, T::U8, 1, FieldForm::Note).Means("C-0 .. B-9 (C-4 is note value 48), --- continues the note, === releases it"),
    F("legato", 2, T::U8).Means("non-zero: the note does not restart note-relative envelopes"),
    F("gap", 3, T::U8).Unit("1/255 row").Means("cut from the end of the note per row it lasts"),
    F("tag", 4, T::U8).Means("row tag: envelopes with this tag filter act on these rows; lane 4 of ModSource"),
    F("params", 5, T::U8, 4).Means("row parameters 0 .. 3, lanes 0 .. 3 of ModSource")};
// The Envelope carries point 0 itself, and its EnvelopePoint children (level 5 under level 4) add
// the rest, so loop indexes count from this point. The smoothing state fills bytes 19 .. 22 and
// ends at 23, exactly 31 − 8.
inline constexpr FieldDesc kEnvelopeFields[] = {
    F("time", 1, T::S32).Unit("samples").Time(kTimeSamples).Means("time of point 0 from the curve's origin"),
    F("value", 5, T::S16).Means("value of point 0, in the scaled unit of the slot's parameter"),
    F("tagFilter", 7, T::U8).Means("0: every sample; otherwise only samples whose row tag equals it"),
    Operator("writeOp", 8).Means("how the curve combines with what the slot already holds"),
    SlotField(9),
    Operator("readOp", 10).Means("how the device combines the slot with its own value"),
    F("rangeLow", 11, T::S16).Means("authoring range, low; not used for sound"),
    F("rangeHigh", 13, T::S16).Means("authoring range, high; not used for sound"),
    F("noteRelative", 15, T::U8).Means("1: the curve restarts at every retriggering note; 0: song time"),
    F("loopOn", 16, T::U8).Means("1: sustain loop between loopStart and loopEnd while the note holds"),
    F("loopStart", 17, T::U8).Means("point index where the loop starts"),
    F("loopEnd", 18, T::U8).Means("point index where the loop ends"),
    State("smoothing", 19, T::F32).Means("one-pole smoothing state of the curve")};
// Same offsets and types as Envelope's time and value, so every point reads like point 0.
inline constexpr FieldDesc kEnvelopePointFields[] = {
    F("time", 1, T::S32).Unit("samples").Time(kTimeSamples).Means("time from the curve's origin"),
    F("value", 5, T::S16).Means("value, in the scaled unit of the slot's parameter")};
// Each Mod scale divides the value read through its slot: volume 128 reads 128 / 255 ≈ 0.5, and
// vibratoRate 32 reads 32 / 16 = 2 Hz. Bytes 8 and 9 are not read. vibratoPhase fills 22 .. 29 and
// ends at 30, exactly 38 − 8. Slot 7, which no field feeds, is listed in kOscillatorExtraSlots.
inline constexpr FieldDesc kOscillatorFields[] = {
    F("volume", 1, T::U8).Unit("1/255").Mod(0, 255.0f).Means("output level: 0 silent, 255 full scale"),
    F("waveform", 2, T::U8).Codes(kWaveforms).Means("the waveform; other values give silence"),
    F("shape", 3, T::U8).Mod(2, 1.0f).Means("how far the waveform is shaped, from 0 up: triangle a cosine up to 1, a triangle as it grows; saw and square silent at 0, a sharper edge as it grows (try 8); rounded up, also the harmonic colour adds"),
    F("offset", 4, T::S8).Unit("1/255").Mod(3, 255.0f).Means("the square's duty cycle: 0 half high, half low; up to 90 shortens the high part, down to -90 the low part, until one side is gone"),
    F("colour", 5, T::U8).Mod(4, 1.0f).Means("level of the harmonic added to waveforms 2 to 4: 0 none, 255 full"),
    F("vibratoDepth", 6, T::U8).Mod(5, 1.0f).Means("vibrato depth"),
    F("vibratoRate", 7, T::U8).Unit("1/16 Hz").Mod(6, 16.0f).Means("vibrato rate"),
    F("keyTrackAmount", 10, T::U8).Unit("1/255").Means("how much shape and colour fall above the start note"),
    F("keyTrackStart", 11, T::U8).Means("note value where key tracking starts"),
    Operator("outputOp", 12).Means("how the oscillator combines with the track's block"),
    F("fineTune", 13, T::S8).Unit("1/10 semitone").Mod(11, 1.0f).Means("pitch offset"),
    State("phase", 14, T::F64).Unit("radians").Means("oscillator phase"),
    State("vibratoPhase", 22, T::F64).Unit("radians").Means("vibrato phase")};
// gain 0 leaves the mix, 64 doubles it and −64 gives 1 − 1 = 0.
inline constexpr FieldDesc kMasterMixFields[] = {
    F("gain", 1, T::S8).Unit("1/64").Means("the mix is multiplied by 1 + gain / 64")};
// 15 S16 params fill bytes 9 .. 38. The player writes lodWidth and lodHeight back after level of
// detail. A draw of gridWidth x gridHeight x 6 x instances vertices above kMaxDrawVertices draws
// nothing: a 100 x 100 grid with 4 instances asks for 240,000.
inline constexpr FieldDesc kDrawPassFields[] = {
    Ref("shader", 1, FieldRef::Shader).Means("shader slot: index among the compiled ShaderDefs, or its name"),
    F("copy", 2, T::U8).Codes(kCopyRequests).Means("copies the current target for the shader to read (t registers of source 2, 3)"),
    F("instances", 3, T::U16).Means("instance count; 0 and 1 draw one"),
    F("gridWidth", 5, T::U16).Unit("cells").Means("grid width; 0: the pass does not draw"),
    F("gridHeight", 7, T::U16).Unit("cells").Means("grid height; 0: the pass does not draw"),
    F("params", 9, T::S16, 15).Means("pass parameters 0 .. 14, in b1 as floats after the grid size"),
    State("lodWidth", 41, T::S32).Unit("cells").Means("grid width after level of detail"),
    State("lodHeight", 45, T::S32).Unit("cells").Means("grid height after level of detail")};
// The source fills bytes 34 .. 64,033 and ends at 64,034, exactly 64,042 − 8: the record size
// follows from the 64,000-byte text.
inline constexpr FieldDesc kShaderDefFields[] = {
    Name().Means("the name #include finds it by"),
    F("includeOnly", 33, T::U8).Means("1: a library for #include, compiled only on the first frame"),
    Formed("source", 34, T::Text, 64000, FieldForm::SourceFile).Means("HLSL source with entry points VS and PS")};
// Time fields here still take musical time in the text form, although the player reads none of
// them.
inline constexpr FieldDesc kTimeSpanFields[] = {
    F("flag", 1, T::U8).Means("not read"),
    F("samplesA", 2, T::S32).Unit("samples").Time(kTimeSamples).Means("not read"),
    F("samplesB", 6, T::S32).Unit("samples").Time(kTimeSamples).Means("not read")};
// Each parameter is read through its slot divided by 255. Exponent 255 gives the power 1 + 1 = 2,
// and 128 about 1.5. bypass at 7 ends at 8, exactly 16 − 8.
inline constexpr FieldDesc kSaturatorFields[] = {
    F("drive", 1, T::U8).Unit("1/255").Mod(0, 255.0f).Means("input multiplied by 1 + 8 x drive / 255: 0 leaves it, 255 multiplies it by 9"),
    F("bias", 2, T::U8).Unit("1/255").Mod(1, 255.0f).Means("added to the input (full scale 255) before the power: 0 none, more makes the curve lopsided"),
    F("exponent", 3, T::S16).Unit("1/255").Mod(2, 255.0f).Means("the power is 1 + exponent / 255 on the input (full scale 1): 0 straight, above 0 pulls quiet parts down, below 0 lifts them"),
    F("level", 5, T::U8).Unit("1/255").Mod(3, 255.0f).Means("output level: 0 silent, 255 full scale"),
    F("mix", 6, T::U8).Unit("1/255").Mod(4, 255.0f).Means("0 the sine curve alone (soft), 255 the power curve alone"),
    Bypass(7)};
// Each history holds 735 S16 samples, one frame's block at kBlockFrames: 1,470 bytes each, at 6 ..
// 1,475 and 1,476 .. 2,945. They end at 2,946, exactly 2,954 − 8. A spread of 1,000 still keeps
// the taps within the last 735 samples.
inline constexpr FieldDesc kMultiTapFields[] = {
    F("taps", 1, T::U8).Mod(0, 1.0f).Means("number of taps"),
    F("spread", 2, T::U16).Unit("samples").Time(kTimeSamples).Mod(1, 1.0f).Means("taps lie within the last min(spread, 735) samples"),
    F("gain", 4, T::S8).Unit("1/64").Mod(2, 64.0f).Means("output multiplied by 1 + gain / 64"),
    Bypass(5),
    State("historyLeft", 6, T::S16, 735).Means("left samples of the previous block"),
    State("historyRight", 1476, T::S16, 735).Means("right samples of the previous block")};
// Both fields have ranges, so a code outside its table is refused at load.
inline constexpr FieldDesc kBlendModeFields[] = {
    F("mode", 1, T::U8).In(0, 3).Codes(kBlendModes).Means("blend factors"),
    F("operation", 2, T::U8).In(0, 4).Codes(kBlendOps).Means("blend operation")};
// sizeCode and formatCode are range-checked, while cube and noViews are plain flags. noViews at 36
// ends at 37, exactly 45 − 8.
inline constexpr FieldDesc kTargetDefFields[] = {
    Name().Means("the target's name; TextureBind, TargetSelect and TargetListAdd may use it"),
    F("sizeCode", 33, T::U8).In(0, 9).Codes(kSizeCodes).Means("size; square sizes have mip levels"),
    F("formatCode", 34, T::U8).In(0, 3).Codes(kFormatCodes).Means("colour format"),
    F("cube", 35, T::U8).Means("1: a cube target with six faces, drawn at once as SV_Target0 .. 5"),
    F("noViews", 36, T::U8).Means("non-zero: only the colour texture, which cannot be drawn into")};
// Only the target is checked against the TargetDefs; mip has no range.
inline constexpr FieldDesc kTargetSelectFields[] = {
    Ref("target", 1, FieldRef::Target).Means("the render target: index among the TargetDefs, or its name"),
    F("mip", 2, T::U8).Means("mip level drawn into")};
// One range-checked code, 0 .. 3, from kDepthModes.
inline constexpr FieldDesc kDepthModeFields[] = {
    F("depth", 1, T::U8).In(0, 3).Codes(kDepthModes).Means("depth test and write")};
// The meaning of the target byte depends on source at offset 6 through RefIn. stages and source
// are lenient, so out-of-range values warn at load and bind nothing. Registers 0 .. 15 pair t n
// with s n.
inline constexpr FieldDesc kTextureBindFields[] = {
    F("register", 1, T::U8).In(0, 15).Means("the view goes to register t n and the sampler to s n"),
    Formed("target", 2, T::U8, 1, FieldForm::SourceTarget).Means("render target (sources colour and depth): index or name"),
    F("filter", 3, T::U8).In(0, 3).Codes(kSamplerFilters).Means("sampler filter"),
    F("address", 4, T::U8).In(0, 3).Codes(kAddresses).Means("sampler addressing; ignored by the shadow filter"),
    F("stages", 5, T::U8).In(0, 2).Lenient().Codes(kStages).Means("the stages that see the texture; other values bind nothing"),
    F("source", 6, T::U8).In(0, 3).Lenient().Codes(kTextureSources).Means("what is bound; other values bind nothing (a copy is still taken)")};
// gain 32 doubles the input before the curve (1 + 32 / 32), and 0 leaves it. The curve has no
// range, so other values pass the input through.
inline constexpr FieldDesc kShaperFields[] = {
    F("curve", 1, T::U8).Codes(kShapes).Means("the waveshaper curve; other values pass the input through"),
    F("gain", 2, T::U16).Unit("1/32").Mod(1, 32.0f).Means("input multiplied by 1 + gain / 32 before the curve: 0 leaves it, more drives the curve harder"),
    F("level", 4, T::U8).Unit("1/255").Mod(2, 255.0f).Means("output level: 0 silent, 255 full scale"),
    Bypass(5)};
// bandwidth 0 gives 1 octave and 255 gives 2; −255 gives 0, raised to 0.01. frequency is read with
// scale 1, so a slot supplies Hz directly. Output history is S16 and input history F32; bytes 16,
// 17, 22 and 23 lie between them. inRight3 ends at 48, exactly 56 − 8.
inline constexpr FieldDesc kFilterFields[] = {
    F("response", 1, T::U8).Codes(kResponses).Means("filter response; other values pass the input through"),
    F("frequency", 2, T::S16).Unit("Hz").Mod(1, 1.0f).Means("centre or corner frequency"),
    F("gain", 4, T::S16).Unit("dB").Mod(2, 1.0f).Means("peak gain (response peak only)"),
    F("bandwidth", 6, T::S16).Unit("1/255").Mod(3, 1.0f).Means("bandwidth in octaves = max(value / 255 + 1, 0.01)"),
    F("drive", 8, T::S8).Mod(4, 16.0f).Means("input x (1 + drive / 16), below zero x (1 + drive / 127)"),
    F("shape", 9, T::U8).Codes(kShapes).Means("waveshaper in the feedback path"),
    Bypass(10),
    F("dry", 11, T::U8).Unit("1/255").Mod(7, 255.0f).Means("0 all filtered, 255 all dry"),
    State("outLeft2", 12, T::S16).Means("left output two samples back"),
    State("outLeft1", 14, T::S16).Means("left output one sample back"),
    State("outRight2", 18, T::S16).Means("right output two samples back"),
    State("outRight1", 20, T::S16).Means("right output one sample back"),
    State("inLeft1", 24, T::F32).Means("left input one sample back"),
    State("inLeft2", 28, T::F32).Means("left input two samples back"),
    State("inLeft3", 32, T::F32).Means("left input three samples back"),
    State("inRight1", 36, T::F32).Means("right input one sample back"),
    State("inRight2", 40, T::F32).Means("right input two samples back"),
    State("inRight3", 44, T::F32).Means("right input three samples back")};
// Each memory holds 44,100 floats, one second at 44,100 Hz: 176,400 bytes at 15 .. 176,414 and
// 176,415 .. 352,814. writePosition follows at 352,815, then sweepCounter, ending at 352,827,
// exactly 352,835 − 8. Feedback 32 is 32 / 64 = 0.5.
inline constexpr FieldDesc kDelayLineFields[] = {
    F("delay", 1, T::U16).Unit("samples").Time(kTimeSamples).Mod(0, 1.0f).Means("fixed part of the delay"),
    F("delayRows", 3, T::U16).Unit("rows").Means("tempo-synchronised part: rows of the current pattern"),
    F("feedback", 5, T::S8).Unit("1/64").Mod(2, 64.0f).Means("feedback / 64"),
    F("jitter", 6, T::U16).Unit("samples").Time(kTimeSamples).Mod(3, 1.0f).Means("random jitter depth"),
    F("sweepDepth", 8, T::U16).Unit("samples").Time(kTimeSamples).Mod(4, 1.0f).Means("sine sweep depth"),
    F("sweepRate", 10, T::U16).Unit("1/10,000 radian per sample").Mod(5, 1.0f).Means("sine sweep rate"),
    F("spread", 12, T::U16).Unit("samples").Time(kTimeSamples).Mod(6, 1.0f).Means("added to the left delay, taken from the right"),
    Bypass(14),
    State("memoryLeft", 15, T::F32, 44100).Means("left delay memory"),
    State("memoryRight", 176415, T::F32, 44100).Means("right delay memory"),
    State("writePosition", 352815, T::S32).Unit("samples").Means("write position, 0 .. 44,099"),
    State("sweepCounter", 352819, T::F64).Unit("blocks").Means("sweep counter")};
// Amount 255 leaves a lane value as it is (x 255 / 255) and doubles the period (x (1 + 255 /
// 255)). Amount 32,767 passes a track unchanged. offset at 7 ends at 9, exactly 17 − 8.
inline constexpr FieldDesc kModSourceFields[] = {
    F("mode", 1, T::U8).Codes(kModModes).Means("what is written into the slot; a mode above 3 writes nothing but still marks the slot"),
    F("source", 2, T::U8).Means("track index (mode track) or lane 0 .. 4 (mode lane)"),
    SlotField(3),
    Operator("readOp", 4).Means("how the device combines the slot with its own value"),
    F("amount", 5, T::S16).Means("scale: track x amount / 32,767, lane x amount / 255, period x (1 + amount / 255)"),
    F("offset", 7, T::S16).Means("added to every value")};
// Range-checked code 0 .. 2; a PassOptions cullOverride other than 0 replaces it.
inline constexpr FieldDesc kCullModeFields[] = {F("cull", 1, T::U8).In(0, 2).Codes(kCullModes).Means("faces culled")};
// start 2 takes effect from frame 90; in the text form one unit is 45 x 735 = 33,075 samples, so 2
// is 66,150. Byte 17, between orthographic and depth, is not read. useDefault at 19 ends at 20,
// exactly 28 − 8.
inline constexpr FieldDesc kCameraFields[] = {
    F("start", 1, T::S16).Unit("45 frames").Time(kTimeCameraUnits).Means("the command takes effect from frame start x 45 (a cut between multiples of 45: a Call window)"),
    F("rotX", 3, T::S16).Unit("degrees").Means("turns the world about its X axis through the origin, first of the three (the camera orbits the origin)"),
    F("rotY", 5, T::S16).Unit("degrees").Means("turns the world about its Y axis, after rotX"),
    F("rotZ", 7, T::S16).Unit("degrees").Means("turns the world about its Z axis, after rotY"),
    F("posX", 9, T::S16).Unit("1/100 unit").Means("moves the turned world in view space: positive to the right on the screen"),
    F("posY", 11, T::S16).Unit("1/100 unit").Means("moves the turned world in view space: positive up on the screen"),
    F("posZ", 13, T::S16).Unit("1/100 unit").Means("moves the turned world away from the camera, on top of a fixed 1 unit: 0 puts the origin 1 unit in front, -100 at the camera, 100 at 2 units"),
    F("lens", 15, T::U8).Means("perspective: vertical field of view in degrees; orthographic: view size in 1/10 unit"),
    F("orthographic", 16, T::U8).Means("non-zero: orthographic projection"),
    F("depth", 18, T::U8).Means("non-zero: sets the depth camera instead of the main camera"),
    F("useDefault", 19, T::U8).Means("1: a main camera takes the default view and projection")};
// pixelShaderMode 5 uses the pixel shader of slot 3. Byte 3, between the two codes, is not read.
inline constexpr FieldDesc kPassOptionsFields[] = {
    F("cullOverride", 1, T::U8).In(0, 3).Codes(kCullOverrides).Means("replaces the code of every CullMode until the next Call"),
    F("pixelShaderMode", 2, T::U8).Means("0 own pixel shader, 1 none (depth only), k >= 2 the pixel shader of slot k - 2"),
    F("copyMode", 4, T::U8).Means("0 or 2: a TextureBind of a copy copies the target first; other values reuse the copy")};
// Colour components are in 1/255: 255 clears to 1.0 and 128 to about 0.5.
inline constexpr FieldDesc kClearFields[] = {
    F("colour", 1, T::U8).Means("non-zero clears the colour"), F("depth", 2, T::U8).Means("non-zero clears the depth to 1"),
    F("red", 3, T::U8).Unit("1/255"), F("green", 4, T::U8).Unit("1/255"),
    F("blue", 5, T::U8).Unit("1/255"), F("alpha", 6, T::U8).Unit("1/255")};
// 15 S16 params fill bytes 34 .. 63. Byte 33, after the name, and bytes 64 and 65, before the tail
// at 66, are not read.
inline constexpr FieldDesc kMaterialDefFields[] = {
    Name().Means("the material's name; MaterialUse may use it"),
    F("params", 34, T::S16, 15).Means("p0 .. p14 in b2 as floats: albedoR, albedoG, albedoB, roughness, f0, metalness (hundredths), ...")};
// A one-byte reference, so at most 256 records, matching kMaterialRecords.
inline constexpr FieldDesc kMaterialUseFields[] = {
    Ref("material", 1, FieldRef::Material).Means("material record: index among the MaterialDefs, or its name")};
// first(3) drops the shadow code, so the copies' sampler is one of the first 12. The lenient
// address lets filter 0 with address 5 take sampler 5, point's wrapu.
inline constexpr FieldDesc kCopySamplerFields[] = {
    F("filter", 1, T::U8).In(0, 2).Codes(std::span(kSamplerFilters).first(3)).Means("filter of the copies' sampler"),
    F("address", 2, T::U8).In(0, 3).Lenient().Codes(kAddresses).Means("addressing of the copies' sampler; the sampler is number filter x 4 + address, so larger values take a later filter's")};
// lodMin has no range, so 0 makes the lowest level −1. scale −10 makes lodScale 0, and bias 5
// makes lodBias 0.5.
inline constexpr FieldDesc kGridLodFields[] = {
    F("lodMin", 1, T::U8).Means("the lowest level is lodMin - 1"),
    F("lodMax", 2, T::U8).In(0, 31).Means("the highest level"),
    F("scale", 3, T::S8).Unit("1/10").Means("lodScale = 1 + scale / 10"),
    F("bias", 4, T::S8).Unit("1/10").Means("lodBias = bias / 10")};
// The name is not read, yet the command still declares a TargetList by its place among its kind.
inline constexpr FieldDesc kTargetListFields[] = {Name().Means("not read")};
// Each TargetListAdd is one target reference, checked against the TargetDefs.
inline constexpr FieldDesc kTargetListAddFields[] = {
    Ref("target", 1, FieldRef::Target).Means("render target: index among the TargetDefs, or its name")};
// Units of 1/1000: scaleX 1000 is 1.0, and an S16 reaches at most ±32.767. The fields end at 19,
// with the tail at 27.
inline constexpr FieldDesc kObjectTransformFields[] = {
    F("posX", 1, T::S16).Unit("1/1000 unit").Means("translation along X"),
    F("posY", 3, T::S16).Unit("1/1000 unit").Means("translation along Y"),
    F("posZ", 5, T::S16).Unit("1/1000 unit").Means("translation along Z"),
    F("scaleX", 7, T::S16).Unit("1/1000").Means("scale along X"),
    F("scaleY", 9, T::S16).Unit("1/1000").Means("scale along Y"),
    F("scaleZ", 11, T::S16).Unit("1/1000").Means("scale along Z"),
    F("rotX", 13, T::S16).Unit("degrees").Means("rotation about X"),
    F("rotY", 15, T::S16).Unit("degrees").Means("rotation about Y"),
    F("rotZ", 17, T::S16).Unit("degrees").Means("rotation about Z")};
// An unranged U8; it multiplies the grid of every later DrawPass before the vertex limit applies.
inline constexpr FieldDesc kGridDensityFields[] = {
    F("density", 1, T::U8).Means("multiplier of every later pass's grid width and height")};
// rotY 90 turns the camera 90 degrees over 1,000 frames, 0.09 per frame. lens here is an S16 rate,
// while Camera's lens is a U8.
inline constexpr FieldDesc kCameraMotionFields[] = {
    F("rotX", 1, T::S16).Unit("degrees per 1,000 frames").Means("added to the camera's rotation about X"),
    F("rotY", 3, T::S16).Unit("degrees per 1,000 frames").Means("added to the camera's rotation about Y"),
    F("rotZ", 5, T::S16).Unit("degrees per 1,000 frames").Means("added to the camera's rotation about Z"),
    F("posX", 7, T::S16).Unit("1/100 unit per 1,000 frames").Means("added to the camera's translation along X"),
    F("posY", 9, T::S16).Unit("1/100 unit per 1,000 frames").Means("added to the camera's translation along Y"),
    F("posZ", 11, T::S16).Unit("1/100 unit per 1,000 frames").Means("added to the camera's translation along Z"),
    F("lens", 13, T::S16).Unit("lens units per 1,000 frames").Means("added to the camera's lens")};

}  // namespace fx::rows
