// asm(dis(stream)) == stream, byte for byte: for random streams made from the
// command schema and for the bundled project.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "program/bytes.h"
#include "program/schema.h"
#include "testing/stream_builder.h"
#include "program/validate.h"
#include "tools/fxs/assembler.h"
#include "tools/fxs/disassembler.h"
#include "tools/fxs/syntax.h"

namespace fx::fxs {
namespace {

// Names that a text must quote, or that clash with numbers, notes, keys and each other.
const std::vector<std::string> kNamePool = {"MAIN", "SCENE", "post", "lib",  "screen", "a b", "x=y", "1",
                                            "C-4",  "tail", "#x",   "\"q\"", "sGeo",  "$ff", "@p",  "é"};

class StreamMaker {
 public:
  explicit StreamMaker(uint32_t seed) : rng_(seed) {}

  // A valid stream: random commands, refilled at random until the load-time
  // checks pass, and dropped when they keep failing.
  std::vector<uint8_t> Make() {
    std::vector<uint8_t> opcodes;
    const int count = Uniform(1, 40);
    for (int i = 0; i < count; ++i) opcodes.push_back(RandomOpcode());
    // One declaration of each kind, so that every reference has something to name.
    for (FieldRef ref : {FieldRef::Block, FieldRef::Shader, FieldRef::Target, FieldRef::Material})
      opcodes.insert(opcodes.begin() + Uniform(0, static_cast<int>(opcodes.size())), DeclaringOpcode(ref));
    std::vector<std::vector<uint8_t>> commands;
    for (uint8_t opcode : opcodes) commands.emplace_back(Describe(opcode).size, opcode);
    const bool endMarker = Chance(0.9);
    const int trailing = endMarker && Chance(0.2) ? Uniform(1, 20) : 0;
    for (auto& cmd : commands) Fill(cmd, commands);
    for (int round = 0;; ++round) {
      std::vector<uint8_t> stream = Join(commands, endMarker, trailing);
      const Validation check = ValidateProject(stream);
      if (check.Ok()) return stream;
      std::vector<size_t> bad;
      size_t offset = 0;
      for (size_t i = 0; i < commands.size(); offset += commands[i++].size())
        for (const Problem& p : check.problems)
          if (p.offset == static_cast<int64_t>(offset)) bad.push_back(i);
      if (bad.empty()) {
        ADD_FAILURE() << "a problem outside every command: " << check.problems[0].ToString();
        return stream;
      }
      for (auto i = bad.rbegin(); i != bad.rend(); ++i) {
        if (round < 20) Fill(commands[*i], commands);
        else commands.erase(commands.begin() + *i);
      }
    }
  }

 private:
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  uint8_t Byte() { return static_cast<uint8_t>(Uniform(0, 255)); }

  uint8_t RandomOpcode() {
    while (true) {
      const auto op = static_cast<uint8_t>(Uniform(1, kOpcodeCount - 1));
      if (Describe(op).Assigned()) return op;
    }
  }

  std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& commands, bool endMarker, int trailing) {
    std::vector<uint8_t> stream;
    for (const auto& cmd : commands) stream.insert(stream.end(), cmd.begin(), cmd.end());
    if (endMarker) stream.push_back(kEnd);
    std::mt19937 bytes(trailing);
    for (int i = 0; i < trailing; ++i) stream.push_back(static_cast<uint8_t>(bytes()));
    return stream;
  }

  void Fill(std::vector<uint8_t>& cmd, const std::vector<std::vector<uint8_t>>& commands) {
    std::map<FieldRef, int> declared;
    for (const auto& c : commands)
      for (FieldRef ref : {FieldRef::Block, FieldRef::Shader, FieldRef::Target, FieldRef::Material})
        if (DeclaringOpcode(ref) == c[0]) ++declared[ref];
    const OpcodeDesc& op = Describe(cmd[0]);
    std::fill(cmd.begin() + 1, cmd.end(), 0);
    // Unread bytes and the tail first; fields then overwrite what they cover.
    if (Chance(0.5)) Scatter(cmd.data() + 1, op.size - 1);
    for (const FieldDesc& f : op.fields) {
      std::fill_n(cmd.data() + f.offset, f.Width(), 0);
      FillField(cmd.data() + f.offset, f, declared);
    }
  }

  // A few random bytes among zeros: cheap for the large state arrays.
  void Scatter(uint8_t* at, uint32_t width) {
    const int count = std::min<int>(width, Uniform(1, 24));
    for (int i = 0; i < count; ++i) at[Uniform(0, width - 1)] = Byte();
  }

  void FillField(uint8_t* at, const FieldDesc& f, std::map<FieldRef, int>& declared) {
    if (f.ref != FieldRef::None) {
      WriteU8(at, 0, static_cast<uint8_t>(Uniform(0, std::max(declared[f.ref], 1) - 1)));
      return;
    }
    if (f.type == FieldType::Name || f.type == FieldType::Text) return FillText(at, f.count);
    if (Chance(0.3)) return;  // zero, the default
    if (f.HasRange()) {
      for (uint32_t i = 0; i < f.count; ++i) {
        const int64_t v = std::uniform_int_distribution<int64_t>(f.minValue, f.maxValue)(rng_);
        std::memcpy(at + i * ElementSize(f.type), &v, ElementSize(f.type));
      }
      return;
    }
    if (f.Width() > 64) return Scatter(at, f.Width());
    for (uint32_t i = 0; i < f.Width(); ++i) at[i] = Chance(0.2) ? 0 : Byte();
  }

  // Plain or awkward names, sometimes with stale bytes after the terminator,
  // sometimes filling the whole field with no terminator.
  void FillText(uint8_t* at, uint32_t width) {
    const double pick = std::uniform_real_distribution<double>(0, 1)(rng_);
    std::string text;
    if (pick < 0.5) {
      text = kNamePool[Uniform(0, static_cast<int>(kNamePool.size()) - 1)];
      if (width > kNameBytes) text += "\r\nfloat4 PS() : SV_Target { return 0; }\r\n";
    } else if (pick < 0.95) {
      const int length = Uniform(0, std::min<int>(width - 1, 40));
      for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(Uniform(1, 255)));
    } else {
      for (uint32_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(Uniform(1, 255));
      return;
    }
    std::memcpy(at, text.data(), text.size());
    const uint32_t after = static_cast<uint32_t>(text.size()) + 1;
    if (after < width && Chance(0.4)) Scatter(at + after, width - after);
  }

  std::mt19937 rng_;
};

// Assembles a disassembly, reading its HLSL files from the disassembly itself.
Assembly Reassemble(const Disassembly& text) {
  const FileReader reader = [&](const std::string& path, std::string& bytes, std::string& error) {
    for (const SourceFile& f : text.files)
      if (f.path == path) {
        bytes = f.bytes;
        return true;
      }
    error = "no such file";
    return false;
  };
  return Assemble(text.text, reader);
}

std::string FirstError(const Assembly& a) {
  if (a.errors.empty()) return "";
  const Diagnostic& d = a.errors[0];
  return std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message;
}

TEST(RoundTrip, RandomStreamsFromTheSchemaComeBackByteForByte) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    StreamMaker maker(seed);
    const std::vector<uint8_t> stream = maker.Make();
    ASSERT_TRUE(ValidateProject(stream).Ok()) << "seed " << seed << ": " << ValidateProject(stream).problems[0].ToString();
    for (const char* folder : {"", "shaders"}) {
      const Disassembly text = Disassemble(stream, {.sourceFolder = folder});
      ASSERT_TRUE(text.Ok()) << text.error;
      const Assembly back = Reassemble(text);
      ASSERT_TRUE(back.Ok()) << "seed " << seed << " at " << FirstError(back) << "\n" << text.text;
      ASSERT_EQ(back.bytes, stream) << "seed " << seed << "\n" << text.text;
    }
  }
}

// A lenient field beyond its range loads with a warning (the player ignores
// the value), so the text form writes it and takes it back.
TEST(RoundTrip, LenientFieldsBeyondTheirRangeComeBack) {
  int fields = 0;
  for (int opcode = 1; opcode < 256; ++opcode) {
    const OpcodeDesc& op = Describe(static_cast<uint8_t>(opcode));
    if (op.size <= 0) continue;
    for (const FieldDesc& f : op.fields) {
      if (!f.lenient) continue;
      ++fields;
      std::vector<uint8_t> stream(op.size, 0);
      stream[0] = static_cast<uint8_t>(opcode);
      stream[f.offset] = static_cast<uint8_t>(f.maxValue + 1);
      stream.push_back(kEnd);
      const Validation check = ValidateProject(stream);
      ASSERT_TRUE(check.Ok()) << op.name << "." << f.name << ": " << check.problems[0].ToString();
      const Disassembly text = Disassemble(stream);
      ASSERT_TRUE(text.Ok()) << text.error;
      const Assembly back = Reassemble(text);
      ASSERT_TRUE(back.Ok()) << op.name << "." << f.name << " at " << FirstError(back) << "\n" << text.text;
      EXPECT_EQ(back.bytes, stream) << text.text;
      EXPECT_FALSE(back.warnings.empty()) << text.text;
    }
  }
  EXPECT_GE(fields, 3);
}

TEST(RoundTrip, StreamsWithoutCommandsKeepTheirFraming) {
  const std::vector<std::vector<uint8_t>> cases = {{}, {kEnd}, {kEnd, 0, 0, 7}, {kFrameStart, 0, 0, 0, 0, 0, 0, 0, 9}};
  for (const std::vector<uint8_t>& stream : cases) {
    const Assembly back = Reassemble(Disassemble(stream));
    ASSERT_TRUE(back.Ok()) << FirstError(back);
    EXPECT_EQ(back.bytes, stream);
  }
}

std::string ReadSourceFile(const std::string& path) {
  std::ifstream in(std::string(FX_SOURCE_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The texts the repository carries: the bundled project and the example of
// the documentation (its HLSL files stand in as one line each).
TEST(RoundTrip, TheBundledProjectAndTheDocumentedExampleAssembleAndComeBack) {
  const std::string docs = ReadSourceFile("docs/fxs.md");
  const size_t from = docs.find("```fxs\n"), to = docs.find("```", from + 7);
  ASSERT_NE(from, std::string::npos);
  const std::string texts[] = {ReadSourceFile("project/show.fxs"), docs.substr(from + 7, to - from - 7)};
  for (const std::string& text : texts) {
    ASSERT_FALSE(text.empty());
    const Assembly first = Assemble(text, [&](const std::string& path, std::string& bytes, std::string&) {
      bytes = "// " + path + "\r\n";
      return true;
    });
    ASSERT_TRUE(first.Ok()) << FirstError(first) << "\n" << text;
    const Assembly back = Reassemble(Disassemble(first.bytes, {.sourceFolder = "shaders"}));
    ASSERT_TRUE(back.Ok()) << FirstError(back);
    EXPECT_EQ(back.bytes, first.bytes);
  }
}

// What the disassembler writes for the fields a reader cares about: names for
// references, tracker notes, raw bytes only where the bytes are not canonical.
TEST(RoundTrip, TheTextUsesNamesNotesAndRawBytesOnlyWhereNeeded) {
  StreamBuilder b;
  b.Add("ProjectStart").Add("Call", {{"block", 1}}).Add("FrameStart");
  b.Add("Pattern", {{"rows", 2}, {"speed", 4}});
  b.Add("NoteRow", {{"note", 34}, {"gap", 10}}).Add("NoteRow", {{"note", 255}});
  // TextureBind's target is a target for sources 0 and 1 only.
  b.Add("TextureBind", {{"target", 1}}).Add("TextureBind", {{"target", 1}, {"source", 2}});
  b.Add("FrameEnd").Add("Block", {{"name", "MAIN"}}).Add("Block", {{"name", "SCENE"}});
  b.Add("TargetDef", {{"name", "shadow"}}).Add("TargetDef", {{"name", "scene"}});
  std::vector<uint8_t> stream = b.Bytes();
  stream[36] = 1;  // the tail of ProjectStart
  // Stale bytes after the terminator of "MAIN".
  const size_t mainName = stream.size() - 1 - 2 * Describe(kTargetDef).size - 2 * Describe(kBlock).size + 1;
  stream[mainName + 6] = 'x';
  const std::string text = Disassemble(stream).text;
  EXPECT_NE(text.find("\nProjectStart tail=$0000000001\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  Call SCENE\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n    A-2 gap=10\n    ===\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  TextureBind target=scene\n  TextureBind target=1 source=colourcopy\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nBlock MAIN name.stale=$0078\n"), std::string::npos) << text;
  EXPECT_EQ(Reassemble(Disassemble(stream)).bytes, stream);
}

}  // namespace
}  // namespace fx::fxs
