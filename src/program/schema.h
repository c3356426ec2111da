// The command schema: one table that describes every opcode of the project
// stream (name, nesting level, record size and every field). The command
// table, the load-time validator, the assembler, the disassembler and the test
// fixture builder all read it; no other list of sizes or offsets exists.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace fx {

enum class FieldType : uint8_t { U8, S8, U16, S16, U32, S32, F32, F64, Name, Text, Bytes };

// What a field is for: a parameter the author sets, state the player writes
// back into its own command, or bytes that nothing reads.
enum class FieldRole : uint8_t { Param, State, Unread };

// Tables a field indexes; the validator checks these once the stream's own
// declarations are counted.
enum class FieldRef : uint8_t { None, Block, Shader, Target, Material };

// What a command adds to the project's tables by being in the stream: the
// ordinal of such a command among its kind is the index other commands use.
enum class Declares : uint8_t { Nothing, Block, Shader, Target, Material, TargetList, Track };

// The subsystem a command belongs to, as the author's reference groups them.
enum class Subsystem : uint8_t { Program, Music, Pictures, Scene };

// How the text form of a project writes a field: as numbers or text, as a
// tracker note (C-4, --- empty, === release) or as a file of HLSL source.
// SourceTarget is a target's index when the command's "source" field is 0 or 1
// and a plain number otherwise (TextureBind).
enum class FieldForm : uint8_t { Plain, Note, SourceFile, SourceTarget };

// One named value of a field that takes codes.
struct CodeName {
  int64_t value = 0;
  std::string_view name;
  std::string_view meaning;
};

// Samples per unit of a field that holds a time or a length: it then also
// takes a musical time in the text form.
constexpr uint32_t kTimeSamples = 1;
constexpr uint32_t kTimeFrames = 735;
constexpr uint32_t kTimeCameraUnits = 45 * 735;  // 45 frames

struct FieldDesc {
  std::string_view name;
  uint32_t offset = 0;
  FieldType type = FieldType::U8;
  uint32_t count = 1;  // array elements; bytes for Name, Text and Bytes
  FieldRole role = FieldRole::Param;
  FieldRef ref = FieldRef::None;
  FieldForm form = FieldForm::Plain;
  // Accepted range of every element, checked at load when minValue <= maxValue.
  int64_t minValue = 1;
  int64_t maxValue = 0;
  // Values outside the range still play as the command defines them (they bind
  // nothing, for instance): the checks warn instead of refusing the project.
  bool lenient = false;
  std::string_view unit;            // what one step of the value is worth
  std::span<const CodeName> codes;  // named values, when the field takes codes
  // The modulation slot the device reads the field through (ReadParam), and the
  // scale the field is divided by there; slot -1 for a field read directly.
  int8_t slot = -1;
  float scale = 0.0f;
  uint32_t samplesPerUnit = 0;  // a time or a length: samples per unit; 0 otherwise
  std::string_view meaning;     // one line for authors

  uint32_t Width() const;
  bool HasRange() const { return minValue <= maxValue; }
  bool Modulated() const { return slot >= 0; }
  // The name of a value, empty when it has none.
  std::string_view CodeOf(int64_t value) const;
  const CodeName* CodeNamed(std::string_view codeName) const;

  // Row builders: each returns the row with one more property set.
  constexpr FieldDesc In(int64_t lo, int64_t hi) const { FieldDesc f = *this; f.minValue = lo; f.maxValue = hi; return f; }
  constexpr FieldDesc Lenient() const { FieldDesc f = *this; f.lenient = true; return f; }
  constexpr FieldDesc Unit(std::string_view u) const { FieldDesc f = *this; f.unit = u; return f; }
  constexpr FieldDesc Codes(std::span<const CodeName> c) const { FieldDesc f = *this; f.codes = c; return f; }
  constexpr FieldDesc Mod(int8_t s, float sc) const { FieldDesc f = *this; f.slot = s; f.scale = sc; return f; }
  constexpr FieldDesc Time(uint32_t samples) const { FieldDesc f = *this; f.samplesPerUnit = samples; return f; }
  constexpr FieldDesc Means(std::string_view m) const { FieldDesc f = *this; f.meaning = m; return f; }
};

struct OpcodeDesc {
  uint8_t opcode = 0;
  std::string_view name;  // empty for unassigned opcodes
  int8_t level = 0;
  int32_t size = 0;
  Declares declares = Declares::Nothing;
  Subsystem subsystem = Subsystem::Program;
  std::string_view purpose;  // one line for authors
  std::span<const FieldDesc> fields;
  std::span<const CodeName> extraSlots;  // slots the device reads that no field feeds (value = slot)

  bool Assigned() const { return !name.empty(); }
  const FieldDesc* Field(std::string_view fieldName) const;
};

constexpr int kOpcodeCount = 54;      // opcodes 0 .. 53 may be assigned
constexpr int kReservedTailBytes = 8;  // last bytes of every command of opcode 1 .. 53
constexpr int kNameBytes = 32;

uint32_t ElementSize(FieldType type);
// The table a field of this command indexes: the field's own reference, or for
// a SourceTarget field what the command's source makes it.
FieldRef RefIn(const uint8_t* command, const FieldDesc& field);
// "block", "shader", "target" or "material"; empty for no reference.
std::string_view RefNoun(FieldRef ref);

// Descriptor of any opcode byte; unassigned opcodes come back with an empty name.
const OpcodeDesc& Describe(uint8_t opcode);
std::optional<uint8_t> OpcodeByName(std::string_view name);

// The opcode list, written once: number, name, nesting level, record size
// (reserved tail included), what the command declares, the subsystem it
// belongs to, and its purpose. The
// Opcode enum, the schema's rows and the command table's handlers
// (NAMECommand) are generated from it, so an opcode without a handler or
// without a row of fields (kNAMEFields) does not compile.
#define FX_OPCODES(X)                                                                                      \
  X(0, End, 0, 0, Nothing, Program, "Ends the stream; it is never stepped over")                                     \
  X(1, ProjectStart, 0, 40, Nothing, Program, "First command: opens the first-frame section")                       \
  X(2, FrameEnd, 0, 9, Nothing, Program, "Ends the frame's walk")                                                   \
  X(3, FrameStart, 0, 9, Nothing, Program, "Later frames start their walk here")                                    \
  X(4, Block, 0, 41, Block, Program, "Starts a block that Call runs by its index (its order among the blocks)")     \
  X(5, Return, 1, 9, Nothing, Program, "Ends a block: the walk goes back to the Call")                              \
  X(6, Call, 1, 18, Nothing, Program, "Runs a block, optionally only within a window of frames")                    \
  X(7, Tempo, 1, 11, Nothing, Music, "Sets the song's tempo")                                                     \
  X(8, Track, 2, 48, Track, Music, "A mixer track: its patterns and devices follow as children")                  \
  X(9, Pattern, 3, 21, Nothing, Music, "A pattern of note rows placed in the song; the rows follow as children")  \
  X(10, NoteRow, 4, 17, Nothing, Music, "One row of a pattern: a note, its gap, tag and row parameters")          \
  X(11, Envelope, 4, 31, Nothing, Music, "A curve written into a modulation slot of its device; points follow")   \
  X(12, EnvelopePoint, 5, 15, Nothing, Music, "One more point of the Envelope before it")                         \
  X(13, Oscillator, 3, 38, Nothing, Music, "The track's sound source: five waveforms at the note's pitch")         \
  X(14, SongEnd, 1, 9, Nothing, Music, "Marks the end of the music section; does nothing")                        \
  X(15, MasterMix, 2, 10, Nothing, Music, "Mixes the tracks into the frame's 735 samples and the shaders' audio data") \
  X(16, DrawPass, 1, 69, Nothing, Pictures, "Draws an instanced grid of cells with one shader; its children set it up") \
  X(17, ShaderDef, 1, 64042, Shader, Pictures, "HLSL source compiled into the next shader slot, or a library to include") \
  X(19, TimeSpan, 1, 18, Nothing, Music, "Two sample counts that nothing reads")                                  \
  X(20, Saturator, 3, 16, Nothing, Music, "Waveshaper effect: a power curve mixed into a sine curve")             \
  X(21, MultiTap, 3, 2954, Nothing, Music, "Effect: the average of taps into the last 735 samples")               \
  X(23, BlendMode, 1, 11, Nothing, Pictures, "Selects a blend state")                                                \
  X(24, TargetDef, 1, 45, Target, Pictures, "Declares a render target (colour and depth) in the next target index")  \
  X(25, TargetSelect, 1, 11, Nothing, Pictures, "Draws into one mip level of a render target from now on")           \
  X(26, ScreenSelect, 1, 9, Nothing, Pictures, "Draws into the screen from now on")                                  \
  X(27, DepthMode, 1, 10, Nothing, Pictures, "Selects a depth state")                                                \
  X(28, TextureBind, 2, 15, Nothing, Pictures, "Binds a texture and a sampler to a register of the draw pass")       \
  X(29, Shaper, 3, 14, Nothing, Music, "Waveshaper effect: gain, one of six curves, output level")                \
  X(30, Filter, 3, 56, Nothing, Music, "Second-order filter effect with input drive, a shaper in its feedback and a dry mix") \
  X(32, DelayLine, 3, 352835, Nothing, Music, "Stereo feedback delay of up to one second")                        \
  X(33, ModSource, 4, 17, Nothing, Music, "Writes a track, a row lane or the note's period into a modulation slot") \
  X(34, CullMode, 2, 10, Nothing, Pictures, "Selects a rasterizer state (which faces are culled)")                   \
  X(37, Camera, 1, 28, Nothing, Scene, "Sets the main or the depth camera from a start time on")                  \
  X(38, MipGenerate, 1, 9, Nothing, Pictures, "Rebuilds the lower mip levels of the current render target")          \
  X(39, PassOptions, 2, 13, Nothing, Pictures, "Overrides culling and the pixel shader for the calls that follow")   \
  X(40, Clear, 1, 15, Nothing, Pictures, "Clears the colour and depth of the current render target")                 \
  X(41, MaterialDef, 1, 74, Material, Scene, "Fifteen material parameters in the next material record")           \
  X(42, MaterialUse, 2, 10, Nothing, Scene, "Uploads a material record to b2 for the draw pass")                  \
  X(43, CopySampler, 1, 11, Nothing, Pictures, "Selects the sampler the copies of the current target are read with") \
  X(45, GridLod, 2, 13, Nothing, Pictures, "Level of detail of the draw pass's grid")                                \
  X(46, TargetList, 1, 41, TargetList, Pictures, "Starts a list of render targets drawn into at once")               \
  X(47, TargetListAdd, 2, 10, Nothing, Pictures, "Adds a render target to the list")                                 \
  X(48, TargetListSelect, 1, 10, Nothing, Pictures, "Draws into every target of the list from now on")               \
  X(50, ObjectTransform, 2, 35, Nothing, Scene, "Model matrix of the draw pass, uploaded to b5")                   \
  X(51, GridDensity, 1, 10, Nothing, Pictures, "Multiplies the grid size of every later draw pass")                  \
  X(53, CameraMotion, 2, 23, Nothing, Scene, "Moves its Camera over time: rates per 1,000 frames")

// Opcode numbers, for the code that names commands.
enum Opcode : uint8_t {
#define FX_OPCODE_ENUM(number, name, ...) k##name = number,
  FX_OPCODES(FX_OPCODE_ENUM)
#undef FX_OPCODE_ENUM
};

}  // namespace fx
