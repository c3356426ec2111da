/*
 * Checks a project's command stream and collects problems, each marked as an error or a warning,
 * along with a summary of what the stream declares. A Checker holds the bytes and the growing
 * result. WalkFraming must succeed first, because it sets summary.streamBytes, which bounds every
 * later walk. CountDeclarations must run before the checks that look names up through Declared or
 * the summary lists. When framing fails, only that one problem and the counts gathered so far come
 * back.
 */
#include "program/validate.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "program/bytes.h"
#include "program/fields.h"
#include "program/interpreter.h"
#include "program/limits.h"
#include "program/schema.h"

namespace fx {
namespace {

// Widens one element of any numeric field to int64 for comparison; float values are truncated
// toward zero by the cast, and name, text and byte fields read as 0.
int64_t ReadElement(const uint8_t* cmd, uint32_t offset, FieldType type) {
  switch (type) {
    case FieldType::U8: return ReadU8(cmd, offset);
    case FieldType::S8: return ReadS8(cmd, offset);
    case FieldType::U16: return ReadU16(cmd, offset);
    case FieldType::S16: return ReadS16(cmd, offset);
    case FieldType::U32: return ReadU32(cmd, offset);
    case FieldType::S32: return ReadS32(cmd, offset);
    case FieldType::F32: return static_cast<int64_t>(ReadF32(cmd, offset));
    case FieldType::F64: return static_cast<int64_t>(ReadF64(cmd, offset));
    case FieldType::Name: case FieldType::Text: case FieldType::Bytes: return 0;
  }
  return 0;
}

struct Checker {
  std::span<const uint8_t> data;
  Validation result;

  // The opcode is taken from the reported offset, or 0 when that offset is at or past the end of
  // the data, as a framing report at the data's end can be.
  void Report(int64_t offset, std::string message, bool warning = false) {
    uint8_t opcode = offset < static_cast<int64_t>(data.size()) ? data[offset] : 0;
    result.problems.push_back({offset, opcode, std::move(message), warning});
  }
  void Warn(int64_t offset, std::string message) { Report(offset, std::move(message), true); }

  // First pass: the framing of the stream. Returns false when the commands
  // cannot be told apart, so that nothing else can be checked.
  bool WalkFraming() {
    const int64_t size = static_cast<int64_t>(data.size());
    ProjectSummary& s = result.summary;
    int64_t offset = 0;
    while (offset < size && data[offset] != kEnd) {
      const OpcodeDesc& op = Describe(data[offset]);
      if (!op.Assigned()) {
        Report(offset, "unassigned opcode " + std::to_string(data[offset]));
        return false;
      }
      // A command must fit entirely within the data: at offset 10 with 14 bytes of data, an 8-byte
      // command needs up to 18 and is reported as needing 8 bytes with 4 remaining.
      if (offset + op.size > size) {
        Report(offset, "command cut short: needs " + std::to_string(op.size) + " bytes, " +
                           std::to_string(size - offset) + " remain");
        return false;
      }
      ++s.commandCount;
      ++s.opcodeCounts[op.opcode];
      offset += op.size;
    }
    // Past the copied data the project buffer holds zeros, which end the stream.
    if (offset >= kProjectBufferSize) {
      // The reported offset is clamped to the data size so that Report never indexes past the
      // span.
      Report(offset < size ? offset : size, "no end marker within the " +
                                              std::to_string(kProjectBufferSize) + "-byte project buffer");
      return false;
    }
    // streamBytes includes the end marker when it lies within the data; when the data runs out
    // first, it stops at the data's end. For example, 20 bytes of commands followed by kEnd at
    // offset 20 give 21.
    s.streamBytes = offset < size ? offset + 1 : offset;
    return true;
  }

  // Only commands with a "name" field are recorded, in stream order; every declaration is kept,
  // even past the limits, so CheckCount can point at the first surplus one. Materials are
  // collected but not counted against a limit.
  void CountDeclarations() {
    ProjectSummary& s = result.summary;
    ForEachCommand([&](int64_t offset, const uint8_t* cmd) {
      const OpcodeDesc& op = Describe(*cmd);
      const FieldDesc* nameField = op.Field("name");
      if (nameField == nullptr) return;
      const std::string name = ReadName(cmd + nameField->offset);
      switch (op.declares) {
        case Declares::Block: s.blocks.push_back({offset, name}); break;
        case Declares::Shader: s.shaders.push_back({offset, name}); break;
        case Declares::Target: s.targets.push_back({offset, name}); break;
        case Declares::Track: s.tracks.push_back({offset, name}); break;
        case Declares::Material: s.materials.push_back({offset, name}); break;
        case Declares::TargetList: case Declares::Nothing: break;
      }
    });
    CheckCount(s.blocks, kMaxBlocks, "Block");
    CheckCount(s.shaders, kMaxShaders, "ShaderDef");
    CheckCount(s.targets, kMaxTargets, "TargetDef");
    CheckCount(s.tracks, kMixerTracks, "Track");
  }

  // list[limit] is the first declaration past the limit: with a limit of 16, the 17th command is
  // reported.
  void CheckCount(const std::vector<NamedCommand>& list, size_t limit, const char* what) {
    if (list.size() > limit)
      Report(list[limit].offset, std::string("more than ") + std::to_string(limit) + " " + what +
                                     " commands; this is number " + std::to_string(limit + 1));
  }

  // Declared caps each count at its table size, so surplus declarations never make a reference
  // valid; materials always count kMaterialRecords, whatever the stream declares.
  int64_t Declared(FieldRef ref) const {
    const ProjectSummary& s = result.summary;
    switch (ref) {
      case FieldRef::Block: return std::min<int64_t>(s.blocks.size(), kMaxBlocks);
      case FieldRef::Shader: return std::min<int64_t>(s.shaders.size(), kMaxShaders);
      case FieldRef::Target: return std::min<int64_t>(s.targets.size(), kMaxTargets);
      case FieldRef::Material: return kMaterialRecords;
      case FieldRef::None: return 0;
    }
    return 0;
  }

  void CheckFields() {
    ForEachCommand([&](int64_t offset, const uint8_t* cmd) {
      const OpcodeDesc& op = Describe(*cmd);
      for (const FieldDesc& f : op.fields) {
        const FieldRef ref = RefIn(cmd, f);
        // Only fields that reference a table or carry a range are checked.
        if (ref == FieldRef::None && !f.HasRange()) continue;
        // Each element of an array field is checked separately and named with its index, as in
        // name[2].
        for (uint32_t i = 0; i < f.count; ++i) {
          const int64_t v = ReadElement(cmd, f.offset + i * ElementSize(f.type), f.type);
          std::string field(f.name);
          if (f.count > 1) field += "[" + std::to_string(i) + "]";
          // Out-of-range values in lenient fields are reported as warnings; all others are errors.
          if (f.HasRange() && (v < f.minValue || v > f.maxValue))
            Report(offset,
                   field + " is " + std::to_string(v) + ", outside " + std::to_string(f.minValue) + " .. " +
                       std::to_string(f.maxValue) + (f.lenient ? ": it binds nothing of its own" : ""),
                   f.lenient);
          // A reference is valid only below the declared count. Shader and target misses become
          // warnings because they still play, while block and material misses are errors.
          if (ref != FieldRef::None && v >= Declared(ref)) {
            // An empty shader slot draws with the shaders still bound; an empty
            // target binds nothing. Blocks and materials past the tables have no meaning.
            const bool plays = ref == FieldRef::Shader || ref == FieldRef::Target;
            Report(offset,
                   field + " " + std::to_string(v) + " names no " + std::string(RefNoun(ref)) +
                       ": the project declares " + std::to_string(Declared(ref)) +
                       (ref == FieldRef::Shader ? " (the draw uses the shaders still bound)"
                        : plays                 ? " (nothing is bound)"
                                                : ""),
                   plays);
          }
        }
      }
    });
  }

  // A draw's vertices with the grid as large as any GridDensity can make it
  // (level of detail only shrinks a grid, to 2 x 2 cells at the least). The
  // player bounds each draw as it is made; here the author hears of it.
  void CheckDraws() {
    // The largest density from any GridDensity command anywhere in the stream is used, whatever
    // its position relative to the draw; with none, density stays 1.
    int64_t density = 1;
    ForEachCommand([&](int64_t, const uint8_t* cmd) {
      if (*cmd == kGridDensity) density = std::max<int64_t>(density, Read(cmd, cmd::GridDensity::density));
    });
    ForEachCommand([&](int64_t offset, const uint8_t* cmd) {
      if (*cmd != kDrawPass) return;
      const uint16_t gridWidth = Read(cmd, cmd::DrawPass::gridWidth), gridHeight = Read(cmd, cmd::DrawPass::gridHeight);
      // A draw with a zero grid dimension is skipped.
      if (gridWidth == 0 || gridHeight == 0) return;
      // Each side is at least 2 cells. For example, a 10 x 5 grid at density 3 gives 30 x 15
      // cells, or 2,700 vertices per instance.
      const int64_t width = std::max<int64_t>(gridWidth * density, 2);
      const int64_t height = std::max<int64_t>(gridHeight * density, 2);
      const int64_t instances = std::max<int64_t>(Read(cmd, cmd::DrawPass::instances), 1);
      const int64_t perInstance = width * height * 6;  // below 2^51: 16,711,425 cells a side at most
      // Dividing the limit by the instance count avoids forming the full product, which could
      // overflow.
      if (perInstance > kMaxDrawVertices / instances)
        Warn(offset, "may draw up to " + std::to_string(width) + " x " + std::to_string(height) + " cells x 6 x " +
                         std::to_string(instances) + " instances (with the project's largest grid density, " +
                         std::to_string(density) + "): a draw of more than " + std::to_string(kMaxDrawVertices) +
                         " vertices draws nothing");
    });
  }

  // Checks that need more than one field or the stream's declarations.
  void CheckReferences() {
    const ProjectSummary& s = result.summary;
    int32_t listed = -1;  // TargetListAdd commands since the last TargetList; -1 before any
    ForEachCommand([&](int64_t offset, const uint8_t* cmd) {
      switch (*cmd) {
        case kPassOptions:
          // Modes 0 and 1 name no shader; mode 5, for example, names shader 3 and warns if fewer
          // than 4 shaders are declared.
          if (const uint8_t mode = Read(cmd, cmd::PassOptions::pixelShaderMode);
              mode >= 2 && mode - 2 >= Declared(FieldRef::Shader))
            Warn(offset, "pixelShaderMode " + std::to_string(mode) + " names shader " + std::to_string(mode - 2) +
                             ", which the project does not declare: draws get no pixel shader");
          break;
        case kTargetSelect: {
          const uint8_t n = Read(cmd, cmd::TargetSelect::target), mip = Read(cmd, cmd::TargetSelect::mip);
          // n is below the capped count here, so s.targets[n] exists and is the declaring
          // TargetDef.
          if (n >= Declared(FieldRef::Target)) break;  // reported with the field
          const uint8_t* def = data.data() + s.targets[n].offset;
          const bool cube = Read(def, cmd::TargetDef::cube) == 1, noViews = Read(def, cmd::TargetDef::noViews) != 0;
          const uint8_t sizeCode = Read(def, cmd::TargetDef::sizeCode);
          if (noViews) {
            Warn(offset, "target " + std::to_string(n) + " has no views (noViews): nothing is bound, draws go nowhere");
            break;
          }
          // A cube target offers only mip 0; otherwise, the number of selectable mips comes from
          // the target's size code.
          const int mips = cube ? 1 : TargetMipViews(sizeCode);
          if (mip >= mips)
            Report(offset, "mip " + std::to_string(mip) + " of target " + std::to_string(n) + " has no views (" +
                               std::to_string(mips) + " mip levels can be selected)");
          break;
        }
        case kCopySampler:
          // The sampler index combines filter and address, four addresses per filter: filter 2
          // with address 1 is sampler 9.
          if (const int sampler = Read(cmd, cmd::CopySampler::filter) * 4 + Read(cmd, cmd::CopySampler::address);
              sampler >= kSamplerCount)
            Report(offset, "filter x 4 + address is " + std::to_string(sampler) + ": the device has samplers 0 .. " +
                               std::to_string(kSamplerCount - 1));
          break;
        case kTargetList:
          listed = 0;
          break;
        case kTargetListAdd:
          // Adds before any TargetList are not counted. The report fires once, exactly at the
          // first add past the limit, not for each later one.
          if (listed >= 0 && ++listed == kMaxListedTargets + 1)
            Report(offset, "more than " + std::to_string(kMaxListedTargets) + " TargetListAdd after one TargetList");
          break;
        default:
          break;
      }
    });
  }

  // The rows after each pattern and the points after each envelope fill one
  // curve of at most 1,800 points; modulation sources address a track or a lane.
  void CheckMusic() {
    ForEachCommand([&](int64_t offset, const uint8_t* cmd) {
      switch (*cmd) {
        case kPattern: CheckPattern(offset, cmd); break;
        case kEnvelope: CheckEnvelope(offset, cmd); break;
        case kModSource: CheckModSource(offset, cmd); break;
        default: break;
      }
    });
  }

  // The commands of one opcode that directly follow the command at offset.
  std::vector<const uint8_t*> Following(int64_t offset, uint8_t opcode) {
    // The run starts right after the command at offset and stops at the first different opcode or
    // at streamBytes, stepping by the size of the run's own opcode.
    std::vector<const uint8_t*> run;
    for (int64_t p = offset + Describe(data[offset]).size; p < result.summary.streamBytes && data[p] == opcode;
         p += Describe(opcode).size)
      run.push_back(data.data() + p);
    return run;
  }

  void CheckPattern(int64_t offset, const uint8_t* cmd) {
    const std::vector<const uint8_t*> rows = Following(offset, kNoteRow);
    const int64_t declared = Read(cmd, cmd::Pattern::rows);
    // Fewer rows than declared would make the pattern read other commands as rows.
    if (static_cast<int64_t>(rows.size()) < declared)
      Report(offset, "rows is " + std::to_string(declared) + " but only " + std::to_string(rows.size()) +
                         " NoteRow commands follow the pattern");
    // Two points per note or release row, and two more when the first row has no note.
    int64_t points = 0;
    for (const uint8_t* row : rows) {
      const uint8_t note = Read(row, cmd::NoteRow::note);
      // Only the first row can add the two lead-in points, since points is nonzero from then on.
      // Rows with notes 0, 60, 0, 255 give 2, then 4, then 4, then 6 points.
      if (points == 0 && (note == 0 || note == 255)) points = 2;
      if (note != 0) points += 2;
    }
    if (points > kMaxCurvePoints)
      Report(offset, "the rows need " + std::to_string(points) + " note lane points, more than " +
                         std::to_string(kMaxCurvePoints));
  }

  void CheckEnvelope(int64_t offset, const uint8_t* cmd) {
    // The Envelope command itself is the first point, and each directly following EnvelopePoint
    // adds one more.
    const int64_t points = 1 + static_cast<int64_t>(Following(offset, kEnvelopePoint).size());
    if (points > kMaxCurvePoints)
      Report(offset, "has " + std::to_string(points) + " points, more than " + std::to_string(kMaxCurvePoints));
    if (Read(cmd, cmd::Envelope::loopOn) == 0) return;
    // The slot's points past the envelope's own keep what earlier curves left there.
    for (const char* field : {"loopStart", "loopEnd"}) {
      // The loop bounds are read as single bytes at the offsets the schema gives for the Envelope
      // opcode.
      const int64_t point = ReadU8(cmd, Describe(kEnvelope).Field(field)->offset);
      if (point >= points)
        Warn(offset, std::string(field) + " " + std::to_string(point) + " names no point: the envelope has " +
                         std::to_string(points) + ", so the loop reads a point an earlier curve left in the slot");
    }
  }

  void CheckModSource(int64_t offset, const uint8_t* cmd) {
    const uint8_t mode = Read(cmd, cmd::ModSource::mode), source = Read(cmd, cmd::ModSource::source);
    // Mode 0 sources are checked as track numbers and mode 1 sources as row lanes; other modes are
    // not checked.
    if (mode == 0 && source > kMixerTracks)
      Report(offset, "source " + std::to_string(source) + " names no track (mode 0 reads tracks 0 .. 31)");
    if (mode == 1 && source > 4)
      Report(offset, "source " + std::to_string(source) + " names no row lane (mode 1 reads lanes 0 .. 4)");
  }

  // The walk relies on the framing WalkFraming already proved: every opcode up to streamBytes is
  // assigned and fits, so the stride from Describe stays within the data.
  template <typename Visit>
  void ForEachCommand(Visit visit) {
    for (int64_t offset = 0; offset < result.summary.streamBytes && data[offset] != kEnd;
         offset += Describe(data[offset]).size)
      visit(offset, data.data() + offset);
  }
};

}  // namespace

// The text has the form "offset N, opcode M (name): message", with "unassigned" when the opcode
// has no description.
std::string Problem::ToString() const {
  const OpcodeDesc& op = Describe(opcode);
  std::string name = op.Assigned() ? std::string(op.name) : "unassigned";
  return "offset " + std::to_string(offset) + ", opcode " + std::to_string(opcode) + " (" + name + "): " + message;
}

// Warnings alone never make a project fail; Ok is false only when at least one error was reported.
bool Validation::Ok() const {
  return std::none_of(problems.begin(), problems.end(), [](const Problem& p) { return !p.warning; });
}

// Errors and Warnings split the problems by their flag and keep them in report order.
std::vector<Problem> Validation::Errors() const {
  std::vector<Problem> out;
  std::copy_if(problems.begin(), problems.end(), std::back_inserter(out), [](const Problem& p) { return !p.warning; });
  return out;
}

std::vector<Problem> Validation::Warnings() const {
  std::vector<Problem> out;
  std::copy_if(problems.begin(), problems.end(), std::back_inserter(out), [](const Problem& p) { return p.warning; });
  return out;
}

// A name takes up to kNameBytes bytes and stops at the first zero; a name that fills the field has
// no terminator and is returned at full length.
std::string ReadName(const uint8_t* field) {
  const void* end = std::memchr(field, 0, kNameBytes);
  size_t length = end ? static_cast<const uint8_t*>(end) - field : kNameBytes;
  return std::string(reinterpret_cast<const char*>(field), length);
}

Validation ValidateProject(std::span<const uint8_t> project) {
  Checker checker{project, {}};
  // The later checks run only on a stream whose commands can be told apart. Their order matters
  // only in that declarations are counted before any reference is checked.
  if (checker.WalkFraming()) {
    checker.CountDeclarations();
    checker.CheckFields();
    checker.CheckReferences();
    checker.CheckDraws();
    checker.CheckMusic();
  }
  return std::move(checker.result);
}

}  // namespace fx
