// fxtool render, end to end: a small song written as a project file, rendered
// by the tool, read back from the WAV file and measured.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "audio/harness.h"
#include "tools/process.h"

namespace fx {
namespace {

namespace fs = std::filesystem;

// Holds what one fxtool run returned: the process status and everything it printed.
struct ToolRun {
  int exitCode;
  std::string output;  // standard output and error
};

// fxtool with the words of `args` (no shell: the paths here hold no blanks).
ToolRun Fxtool(const std::string& args) {
  // Splits on blanks only, so a path containing a space would turn into two arguments; the tool
  // path is added in front as the program name.
  std::vector<std::string> argv = fx::tools::Words(args);
  argv.insert(argv.begin(), FXTOOL_PATH);
  // Capture::Both gathers standard error into the same string, so the tests can match messages
  // wherever the tool prints them.
  const fx::tools::ProcessRun run = fx::tools::RunProcess(argv, fx::tools::Capture::Both);
  return {run.status, run.output};
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time from sharing or
    // deleting each other's files.
    dir = fs::temp_directory_path() / ("fx_render_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  // Removes the directory together with every song and WAV file the test wrote into it.
  void TearDown() override { fs::remove_all(dir); }
  fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the caller uses the returned path.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return dir / name;
  }
  fs::path dir;
};

// Rows of 16,537.5 samples (tempo 160, one row per beat): A4, E5, A5 held over
// an empty row; a silent second track, panned left.
std::vector<uint8_t> SongFile() {
  // Both tracks last 16 rows (4 rows × 4 repeats, and 1 row × 16 repeats); at 44,100 × 60 / 160 =
  // 16,537.5 samples a row is 22.5 frames of 735 samples.
  StreamBuilder b;
  b.Add("ProjectStart").Add("FrameStart").Add("Tempo", {{"tempo", 160}});
  b.Add("Track", {{"name", "lead"}, {"volume", 255}});
  b.Add("Pattern", {{"rows", 4}, {"repeats", 4}, {"speed", 1}});
  for (int note : {58, 65, 70, 0}) b.Add("NoteRow", {{"note", note}});
  b.Add("Oscillator", {{"volume", 255}});
  b.Add("Track", {{"name", "low"}, {"volume", 255}, {"pan", -128}});
  b.Add("Pattern", {{"rows", 1}, {"repeats", 16}, {"speed", 1}}).Add("NoteRow", {{"note", 46}});
  b.Add("Oscillator", {{"volume", 0}});
  b.Add("MasterMix").Add("SongEnd").Add("FrameEnd");
  return b.Bytes();
}

TEST_F(Render, WritesTheSongsNotesToAWavFileTheSameOnEveryRun) {
  const fs::path song = Write("song.fxp", SongFile());
  const fs::path a = dir / "a.wav", b = dir / "b.wav";
  ToolRun run = Fxtool("render " + song.string() + " --frames 90 --wav " + a.string());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "");  // short renders print nothing
  // The options come in a different order, so equal files show the output depends neither on the
  // run nor on option order.
  ASSERT_EQ(Fxtool("render " + song.string() + " --wav " + b.string() + " --frames 90").exitCode, 0);
  const std::vector<uint8_t> wav = ReadBytes(a);
  EXPECT_EQ(wav, ReadBytes(b));

  // A 44-byte header, then 90 frames × 735 samples × 2 channels × 2 bytes = 264,600 data bytes.
  ASSERT_EQ(wav.size(), 44u + 90 * 735 * 4);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  // Little-endian; the top byte is widened to uint32_t first so shifting it by 24 cannot overflow
  // an int.
  auto u32 = [&](size_t at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24; };
  auto u16 = [&](size_t at) { return wav[at] | wav[at + 1] << 8; };
  EXPECT_EQ(u32(4), wav.size() - 8);
  EXPECT_EQ(u16(20), 1);        // PCM
  EXPECT_EQ(u16(22), 2);        // stereo
  EXPECT_EQ(u32(24), 44100u);
  // Byte rate 44,100 × 4, block align 4 bytes (two 16-bit channels), 16 bits per sample.
  EXPECT_EQ(u32(28), 176400u);
  EXPECT_EQ(u16(32), 4);
  EXPECT_EQ(u16(34), 16);
  EXPECT_EQ(u32(40), 90u * 735 * 4);

  std::vector<int16_t> left(90 * 735);
  // The left channel is the first two bytes of each four-byte sample frame.
  for (size_t i = 0; i < left.size(); ++i) left[i] = static_cast<int16_t>(u16(44 + 4 * i));
  // The middle 12,000 samples of each row.
  const double expected[] = {440.0, 659.255, 880.0, 880.0};
  for (int row = 0; row < 4; ++row) {
    // 2,268 skips about (16,537.5 − 12,000) / 2 samples, centring the window in the row; for row 3
    // it spans samples 51,880 to 63,880, still inside the 66,150 written.
    const auto from = left.begin() + static_cast<long>(row * 16537.5 + 2268);
    const double hz = testing::ZeroCrossingHz(std::vector<int16_t>(from, std::min(from + 12000, left.end())));
    EXPECT_NEAR(hz, expected[row], 1.0) << "row " << row;
  }
  // The second track is silent (volume 0) and the lead is centred: both sides sound.
  EXPECT_NE(u16(44 + 4 * 1000 + 2), 0);
}

TEST_F(Render, StartFrameSelectsWhereTheSongAndTheFileBegin) {
  const fs::path song = Write("song.fxp", SongFile());
  const fs::path part = dir / "part.wav";
  // Frames 30 to 39 all lie inside row 1 (frames 22.5 to 45), so a single pitch is measured.
  ASSERT_EQ(Fxtool("render " + song.string() + " --frames 10 --start 30 --wav " + part.string()).exitCode, 0);
  const std::vector<uint8_t> p = ReadBytes(part);
  ASSERT_EQ(p.size(), 44u + 10 * 735 * 4);
  // Frame 30 lies in row 1 (frames 22.5 .. 45): E5.
  std::vector<int16_t> left(10 * 735);
  for (size_t i = 0; i < left.size(); ++i) left[i] = static_cast<int16_t>(p[44 + 4 * i] | p[45 + 4 * i] << 8);
  EXPECT_NEAR(testing::ZeroCrossingHz(left), 659.255, 2.0);
}

TEST_F(Render, ReportsProblemsOnOneLineAndFailsWithoutWriting) {
  const fs::path song = Write("song.fxp", SongFile());
  const fs::path bad = Write("bad.fxp", StreamBuilder().Add("Envelope", {{"slot", 40}}).Bytes());
  const fs::path out = dir / "out.wav";
  // Usage errors exit with 2, unreadable, invalid or unwritable files with 1; each failure must
  // print exactly one line.
  const struct {
    std::string args;
    int exitCode;
    std::string message;
  } cases[] = {
      {"--help", 0, "usage: fxtool render FILE.fxp|FILE.fxs [OPTIONS]"},
      {song.string() + " --frames 10", 2, "nothing to write: give --wav, --png-dir, --video or --stems"},
      {song.string() + " --frames ten --wav " + out.string(), 2, "expected --frames N with a number of frames"},
      {song.string() + " --frames 0 --wav " + out.string(), 2, "of at least 1, not '0'"},
      {song.string() + " --frames 10 --start 35995 --wav " + out.string(), 2, "outside the sound buffer"},
      {song.string() + " --frames 10 --loud --wav " + out.string(), 2, "unknown option '--loud'"},
      {(dir / "missing.fxp").string() + " --frames 10 --wav " + out.string(), 1, "cannot open"},
      {bad.string() + " --frames 10 --wav " + out.string(), 1, "slot is 40, outside 0 .. 31"},
      {song.string() + " --frames 10 --wav " + (dir / "no" / "such" / "dir.wav").string(), 1, "cannot create"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Fxtool("render " + c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
    // The help text is skipped here because it is allowed to span several lines.
    if (c.exitCode != 0) {
      EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    }
  }
  // Every case that names out.wav fails, so the file must never have been created.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Render, LongRendersReportProgress) {
  const fs::path song = Write("song.fxp", SongFile());
  const ToolRun run = Fxtool("render " + song.string() + " --frames 600 --wav " + (dir / "long.wav").string());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // At 600 frames the tool reports progress; both the halfway and the final line must appear.
  EXPECT_NE(run.output.find(" 50% (300 of 600 frames"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("100% (600 of 600 frames"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace fx
