// The examples of docs/: every project text and HLSL file that the pages show
// is a file under docs/example/, shown as it is; the tools take it, and it does
// what the page says it does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "test_files.h"
#include "tools/process.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDocs = fs::path(FX_SOURCE_DIR) / "docs";

using fx::testfiles::Slurp;
struct ShellRun {
  int status = -1;
  std::string out;
};

// A program with the words of `line` (no shell: the paths here hold no blanks),
// in `folder` when given, with its standard error joined to its output.
ShellRun Shell(const std::string& line, const fs::path& folder = {}) {
  fx::tools::ProcessOptions options;
  options.folder = folder.string();
  const fx::tools::ProcessRun run = fx::tools::RunProcess(fx::tools::Words(line), fx::tools::Capture::Both, options);
  return {run.status, run.output};
}

struct Block {
  std::string language, text, paragraph;  // the paragraph just before the block
};

// The fenced blocks of a Markdown page.
std::vector<Block> FencedBlocks(const std::string& page) {
  std::vector<Block> blocks;
  size_t at = 0;
  while ((at = page.find("\n```", at)) != std::string::npos) {
    const size_t infoEnd = page.find('\n', at + 4);
    const size_t close = page.find("\n```", infoEnd);
    if (infoEnd == std::string::npos || close == std::string::npos) break;
    Block b;
    b.language = page.substr(at + 4, infoEnd - at - 4);
    b.text = page.substr(infoEnd + 1, close - infoEnd);
    const size_t paragraphEnd = page.find_last_not_of('\n', at);
    const size_t paragraphStart = page.rfind("\n\n", paragraphEnd);
    b.paragraph = page.substr(paragraphStart == std::string::npos ? 0 : paragraphStart + 2,
                              paragraphEnd + 1 - (paragraphStart == std::string::npos ? 0 : paragraphStart + 2));
    blocks.push_back(b);
    at = close + 4;
  }
  return blocks;
}

class DocsExample : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("docs_example_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// Each block of project text or HLSL follows a paragraph that opens with the
// link to its file, and holds that file byte for byte.
TEST_F(DocsExample, EveryProjectAndShaderOnThePagesIsItsFileShownAsItIs) {
  int shown = 0;
  for (const auto& entry : fs::directory_iterator(kDocs)) {
    if (entry.path().extension() != ".md") continue;
    for (const Block& b : FencedBlocks(Slurp(entry.path()))) {
      if (b.language != "fxs" && b.language != "hlsl") continue;
      ASSERT_EQ(b.paragraph.rfind("[`docs/", 0), 0u) << entry.path() << ": a block not from a file:\n" << b.text;
      const std::string name = b.paragraph.substr(7, b.paragraph.find('`', 7) - 7);
      EXPECT_EQ(b.text, Slurp(kDocs / name)) << name;
      ++shown;
    }
  }
  EXPECT_GE(shown, 3);
  // The errors shown are those the example with mistakes gives.
  const std::string page = Slurp(kDocs / "fxs.md");
  const std::string opening = "(`fxtool asm mistakes.fxs` in `docs/example/`):\n\n```\n";
  const size_t from = page.find(opening);
  ASSERT_NE(from, std::string::npos);
  const size_t start = from + opening.size();
  const std::string shownErrors = page.substr(start, page.find("```", start) - start);
  const ShellRun run =
      Shell(std::string(FXTOOL_PATH) + " asm mistakes.fxs -o " + (dir / "mistakes.fxp").string(), kDocs / "example");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, shownErrors);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5);
}

// "A kick drum on every beat": at tempo 120 a beat is 22,050 samples; each
// starts loud and has died away 9,000 samples later (6,000 for the curve, and
// the envelope's smoothing). The screen is orange, brightest on the kick.
TEST_F(DocsExample, TheKickSoundsOnEveryBeatAndDiesAwayWithinIt) {
  const std::string text = (kDocs / "example/kick.fxs").string();
  const ShellRun check = Shell(std::string(FXTOOL_PATH) + " check " + text);
  ASSERT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("valid project"), std::string::npos) << check.out;
  ASSERT_EQ(Shell(std::string(FXTOOL_PATH) + " asm " + text + " -o " + (dir / "kick.fxp").string()).status, 0);

  const fs::path wav = dir / "kick.wav";
  const ShellRun render = Shell(std::string(FXTOOL_PATH) + " render " + text + " --frames 240 --wav " + wav.string());
  ASSERT_EQ(render.status, 0) << render.out;
  const std::string bytes = Slurp(wav);
  ASSERT_EQ(bytes.size(), 44u + 240 * 735 * 4);
  std::vector<int> left;
  for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
    left.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8));
  auto peak = [&](size_t from, size_t to) {
    int p = 0;
    for (size_t i = from; i < to; ++i) p = std::max(p, std::abs(left[i]));
    return p;
  };
  for (size_t beat = 0; beat < 8; ++beat) {
    const size_t s = beat * 22050;
    EXPECT_GT(peak(s, s + 1000), 8000) << "beat " << beat;            // the kick
    EXPECT_LT(peak(s + 9000, s + 22050), 100) << "beat " << beat;     // gone before the next
    EXPECT_GT(peak(s + 1000, s + 3000), peak(s + 3000, s + 6000)) << "beat " << beat;  // falling
  }

  // The pictures: frame 1 (the kick's first level) against frame 20 (between kicks).
  const ShellRun pictures = Shell(std::string(FXTOOL_PATH) + " render " + text +
                             " --frames 21 --size 64x36 --png-dir " + (dir / "png").string());
  ASSERT_EQ(pictures.status, 0) << pictures.out;
  auto centre = [&](int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", frame);
    const fx::tools::ProcessRun probe = fx::tools::RunProcess(
        {"convert", (dir / "png" / name).string(), "-format",
         "%[fx:int(255*p{32,18}.r)] %[fx:int(255*p{32,18}.g)] %[fx:int(255*p{32,18}.b)]", "info:"});
    std::vector<int> rgb(3, -1);
    if (probe.status == 0) std::sscanf(probe.output.c_str(), "%d %d %d", &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
  };
  const std::vector<int> kick = centre(1), between = centre(20);
  if (kick[0] < 0) GTEST_SKIP() << "no ImageMagick to read the pictures back";
  EXPECT_GT(kick[0], between[0] + 30);
  for (const std::vector<int>& c : {kick, between}) {
    EXPECT_NEAR(c[1] * 2, c[0], 3);  // orange: green half of red, no blue
    EXPECT_EQ(c[2], 0);
  }
}

// The samples of a 16-bit stereo WAV file that fxtool wrote (44-byte header).
std::vector<int16_t> WavSamples(const fs::path& path) {
  const std::string bytes = Slurp(path);
  std::vector<int16_t> out;
  for (size_t at = 44; at + 2 <= bytes.size(); at += 2)
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8));
  return out;
}

int Peak(const std::vector<int16_t>& samples, size_t from, size_t to) {
  int p = 0;
  for (size_t i = from; i < to && i < samples.size(); ++i) p = std::max(p, std::abs(static_cast<int>(samples[i])));
  return p;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// "Envelopes on the mix": before the last track's first note a mix-section
// envelope writes nothing and its device reads 0. Replacing the frequency, the
// whole of bar 0 is the filter at 0 Hz, a burst at full scale, and check warns;
// adding to it (the example), bar 0 and a seek between the lead's notes are the
// filter at its field's 300 Hz, sample for sample; from the lead's notes on the
// sweep opens the filter.
TEST_F(DocsExample, TheSweepOnTheMixBurstsBeforeTheFirstNoteOnlyWhenItReplaces) {
  const std::string example = Slurp(kDocs / "example/sweep.fxs");
  const std::string envelope = "        Envelope value=4000 slot=1 readOp=add noteRelative=1   # 300 + 4,000 Hz, closing to 300\n";
  const std::string point = "          EnvelopePoint time=20000 value=0\n";
  const std::string steady = Replaced(Replaced(example, envelope, ""), point, "");
  const std::map<std::string, std::string> texts = {
      {"sweep", example},
      {"trap", Replaced(Replaced(example, envelope, "        Envelope value=4300 slot=1 noteRelative=1\n"), point,
                        "          EnvelopePoint time=20000 value=300\n")},
      {"steady", steady},
      {"zero", Replaced(steady, "frequency=300", "frequency=0")},
  };
  std::map<std::string, std::vector<int16_t>> bar0, seek;
  for (const auto& [name, text] : texts) {
    const fs::path file = dir / (name + ".fxs");
    std::ofstream(file) << text;
    const ShellRun check = Shell(std::string(FXTOOL_PATH) + " check " + file.string());
    ASSERT_EQ(check.status, 0) << check.out;
    if (name == "trap")
      EXPECT_NE(check.out.find(file.string() + ":24:1: warning: Envelope after MasterMix writes nothing while the last "
                               "track, 1 \"lead\", plays no pattern: before its first note at 1:0"),
                std::string::npos)
          << check.out;
    else
      EXPECT_EQ(check.out.find("warning"), std::string::npos) << check.out;
    // Bar 0 (120 frames at tempo 120), and the half beat from 2:1:2 to the lead's next note at 2:2.
    for (const auto& [start, frames, into] : {std::tuple{"0", "120", &bar0}, std::tuple{"2:1:2", "15", &seek}}) {
      const fs::path wav = dir / (name + "_" + frames + ".wav");
      const ShellRun render = Shell(std::string(FXTOOL_PATH) + " render " + file.string() + " --start " + start +
                                    " --frames " + frames + " --wav " + wav.string());
      ASSERT_EQ(render.status, 0) << render.out;
      (*into)[name] = WavSamples(wav);
    }
  }
  const size_t bar = 88200 * 2;
  ASSERT_EQ(bar0["sweep"].size(), bar);
  EXPECT_EQ(bar0["trap"], bar0["zero"]);
  EXPECT_GE(Peak(bar0["trap"], 0, bar), 32000);
  EXPECT_EQ(bar0["sweep"], bar0["steady"]);
  EXPECT_LT(Peak(bar0["sweep"], 0, bar), 4000);
  EXPECT_GT(Peak(bar0["sweep"], 0, bar), 1000);
  EXPECT_EQ(seek["sweep"], seek["steady"]);
  EXPECT_NE(seek["trap"], seek["sweep"]);

  // The lead's first note opens the filter: much louder than the pad at 300 Hz.
  const fs::path wav = dir / "sweep_whole.wav";
  ASSERT_EQ(Shell(std::string(FXTOOL_PATH) + " render " + (kDocs / "example/sweep.fxs").string() +
                  " --frames 150 --wav " + wav.string())
                .status,
            0);
  const std::vector<int16_t> whole = WavSamples(wav);
  EXPECT_GT(Peak(whole, bar, bar + 10000), 3 * Peak(whole, 0, bar));
}

}  // namespace
