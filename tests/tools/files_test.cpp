// fxtool against hostile files and surroundings: outputs written whole or not
// at all (a write that fails halfway, as on a full disk), inputs that are not
// files, tools running side by side, and messages that say what happened.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "test_files.h"
#include "tools/process.h"

namespace {

namespace fs = std::filesystem;
using fx::tools::Capture;
using fx::tools::ProcessRun;
using fx::tools::RunProcess;

using fx::testfiles::Slurp;
using fx::testfiles::Write;
std::vector<std::string> Command(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{FXTOOL_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// fxtool with its standard error captured.
ProcessRun Fxtool(const std::vector<std::string>& arguments, fx::tools::ProcessOptions options = {}) {
  return RunProcess(Command(arguments), Capture::Errors, options);
}

// fxtool whose writes fail beyond `kilobytes` (a file-size limit: each write
// past it fails as a full disk's does, with its own reason).
ProcessRun FxtoolWithFullDisk(const std::vector<std::string>& arguments, int kilobytes) {
  std::vector<std::string> argv{"sh", "-c", "ulimit -f " + std::to_string(kilobytes * 2) + "; exec \"$0\" \"$@\""};
  const std::vector<std::string> command = Command(arguments);
  argv.insert(argv.end(), command.begin(), command.end());
  return RunProcess(argv, Capture::Errors);
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.insert(fs::relative(entry.path(), folder).string());
  return names;
}

constexpr const char* kShaderProject =
    "ProjectStart\nFrameStart\n  Call SCENE\nFrameEnd\nBlock SCENE\n"
    "  ShaderDef fill source=@fill.hlsl\n  ScreenSelect\n  DrawPass fill gridWidth=1 gridHeight=1\n  Return\n";
constexpr const char* kFill =
    "static const float2 kCorners[3] = {float2(-1, -1), float2(3, -1), float2(-1, 3)};\n"
    "float4 VS(uint id : SV_VertexID) : SV_Position { return float4(kCorners[id % 3], 0.5, 1); }\n"
    "float4 PS(float4 p : SV_Position) : SV_Target {\n"
    "  return float4(frac(sin(dot(p.xy, float2(12.9898, 78.233))) * 43758.5453), frac(p.x * 0.37), 0.5, 1);\n"
    "}\n";

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("files_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write(dir / "show.fxs", kShaderProject);
    Write(dir / "fill.hlsl", kFill);
    ASSERT_EQ(Fxtool({"asm", (dir / "show.fxs").string(), "-o", (dir / "show.fxp").string()}).status, 0);
  }
  // show.fxs with its HLSL file grown past 8 KB, as big.fxp.
  void WriteBigShaderProject() {
    Write(dir / "big/show.fxs", kShaderProject);
    Write(dir / "big/fill.hlsl", kFill + std::string(8192, '/') + "\n");
    ASSERT_EQ(Fxtool({"asm", (dir / "big/show.fxs").string(), "-o", (dir / "big.fxp").string()}).status, 0);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// Every output of every tool, when the disk fills while it is written: the
// tool says why, exits 1, and the file that was there before is untouched,
// with no temporary file left beside it.
TEST_F(FilesTest, AWriteThatFailsLeavesTheOldFileAndNoTemporary) {
  WriteBigShaderProject();
  const fs::path out = dir / "out";
  fs::create_directories(out);
  const std::string bundledFxp = (dir / "bundled.fxp").string();
  ASSERT_EQ(Fxtool({"asm", FX_SOURCE_DIR "/project/show.fxs", "-o", bundledFxp}).status, 0);
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    fs::path output;  // holds "old" before the run, and after it
  };
  const Case cases[] = {
      {"asm -o", {"asm", FX_SOURCE_DIR "/project/show.fxs", "-o", (out / "show.fxp").string()}, out / "show.fxp"},
      {"dis -o", {"dis", bundledFxp, "-o", (out / "show.fxs").string(), "--inline"}, out / "show.fxs"},
      {"dis's HLSL", {"dis", (dir / "big.fxp").string(), "-o", (out / "show.fxs").string()}, out / "shaders/fill.hlsl"},
      {"pack -o", {"pack", (dir / "show.fxp").string(), "-o", (out / "player").string()}, out / "player"},
      {"render --wav", {"render", (dir / "show.fxp").string(), "--frames", "60", "--wav", (out / "s.wav").string()},
       out / "s.wav"},
      {"render --png-dir", {"render", (dir / "show.fxp").string(), "--frames", "1", "--size", "256x256",
                            "--png-dir", out.string()}, out / "frame_000000.png"},
  };
  for (const Case& c : cases) {
    fs::remove_all(out);
    Write(c.output, "old");
    const std::set<std::string> before = Names(out);
    const ProcessRun run = FxtoolWithFullDisk(c.arguments, 4);
    EXPECT_EQ(run.status, 1) << c.what << ": " << run.output;
    EXPECT_NE(run.output.find("File too large"), std::string::npos) << c.what << ": " << run.output;
    const std::string kept = Slurp(c.output);
    EXPECT_TRUE(kept == "old") << c.what << ": the old file became " << kept.size() << " bytes";
    EXPECT_EQ(Names(out), before) << c.what << ": a file was added or removed";
    // With room, the same run writes the whole file in place of the old one.
    const ProcessRun again = Fxtool(c.arguments);
    EXPECT_EQ(again.status, 0) << c.what << ": " << again.output;
    EXPECT_GT(Slurp(c.output).size(), 4096u) << c.what;
    for (const std::string& name : Names(out)) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    // A packed player stays runnable when it replaces a file.
    if (c.what == "pack -o") {
      EXPECT_NE(fs::status(c.output).permissions() & fs::perms::owner_exec, fs::perms::none);
    }
  }
}

// Inputs that are not regular files are refused before anything is read (a
// device would be read without end, a FIFO would hold the tool for good), and
// no read goes past what the format can hold.
TEST_F(FilesTest, WhatIsNotARegularFileOrIsTooLargeIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((dir / "pipe.fxs").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir / "pipe.hlsl").c_str(), 0644), 0);
  Write(dir / "fifo_shader.fxs", "ShaderDef s source=@pipe.hlsl\n");
  // Sparse files: large to the tools, nothing on the disk.
  Write(dir / "huge.fxp", "");
  fs::resize_file(dir / "huge.fxp", 25'000'001);
  Write(dir / "huge.hlsl", "");
  fs::resize_file(dir / "huge.hlsl", 25'000'001);
  Write(dir / "huge_shader.fxs", "ShaderDef s source=@huge.hlsl\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"asm", "/dev/zero", "-o", (dir / "x.fxp").string()}, "/dev/zero: it is not a regular file"},
      {{"dis", "/dev/zero"}, "/dev/zero: it is not a regular file"},
      {{"check", "/dev/zero"}, "/dev/zero: it is not a regular file"},
      {{"asm", (dir / "pipe.fxs").string()}, "pipe.fxs: it is not a regular file"},
      {{"render", (dir / "pipe.fxs").string(), "--wav", (dir / "x.wav").string()}, "it is not a regular file"},
      {{"asm", (dir / "fifo_shader.fxs").string()}, ":1:20: cannot read HLSL file 'pipe.hlsl': not a regular file"},
      {{"dis", (dir / "huge.fxp").string()}, "it holds 25,000,001 bytes, more than the 25,000,000 it may"},
      {{"asm", (dir / "huge_shader.fxs").string()}, "more than the 25,000,000 it may"},
  };
  for (const Case& c : cases) {
    fx::tools::ProcessOptions options;
    const pid_t pid = [&] {
      options.errors = fx::tools::kNullDevice;
      options.output = fx::tools::kNullDevice;
      return fx::tools::StartProcess(Command(c.arguments), options);
    }();
    const int status = fx::tools::WaitProcessFor(pid, 20);
    if (status < 0) {
      kill(pid, SIGKILL);
      fx::tools::WaitProcess(pid);
      ADD_FAILURE() << c.arguments[0] << " " << c.arguments[1] << " still runs after 20 s";
      continue;
    }
    const ProcessRun run = Fxtool(c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments[1];
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  }
  EXPECT_FALSE(fs::exists(dir / "x.fxp"));
}

// A name that cannot be followed is refused with its reason, with or without
// --allow-outside, never with an abort.
TEST_F(FilesTest, ANameThatCannotBeFollowedIsRefusedWithItsReason) {
  fs::create_symlink(dir / "loop_b.hlsl", dir / "loop_a.hlsl");
  fs::create_symlink(dir / "loop_a.hlsl", dir / "loop_b.hlsl");
  const std::string longName(300, 'n');
  struct Case {
    std::string reference, reason;
  };
  const Case cases[] = {
      {"@loop_a.hlsl", "Too many levels of symbolic links"},
      {"@" + longName + ".hlsl", "File name too long"},
      {"@" + longName + "/x.hlsl", "File name too long"},
  };
  for (const Case& c : cases) {
    Write(dir / "refs.fxs", "ShaderDef s source=" + c.reference + "\n");
    for (const bool allow : {false, true}) {
      std::vector<std::string> arguments{"asm", (dir / "refs.fxs").string(), "-o", (dir / "refs.fxp").string()};
      if (allow) arguments.push_back("--allow-outside");
      const ProcessRun run = Fxtool(arguments);
      EXPECT_EQ(run.status, 1) << c.reference << (allow ? " allowed" : "") << ": " << run.output;
      EXPECT_NE(run.output.find(":1:20: cannot read HLSL file"), std::string::npos) << run.output;
      EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.reference << ": " << run.output;
      EXPECT_EQ(run.output.find("()"), std::string::npos) << run.output;
    }
  }
}

// Two renders of one video side by side, the second started while the first
// renders and finishing after it: each has parts of its own, both finish, the
// last to finish wins with a whole video, and nothing of either is left.
TEST_F(FilesTest, TwoRendersOfOneVideoSideBySideBothFinishAndTheLastWins) {
  if (RunProcess({"ffprobe", "-version"}, Capture::Both).status != 0) GTEST_SKIP() << "no ffmpeg here";
  const std::string video = (dir / "out.mp4").string();
  const auto render = [&](const char* frames) {
    fx::tools::ProcessOptions options;
    options.errors = fx::tools::kNullDevice;
    return fx::tools::StartProcess(Command({"render", (dir / "show.fxp").string(), "--frames", frames, "--size",
                                            "320x180", "--video", video}),
                                   options);
  };
  const pid_t first = render("240");
  // The second starts once the first has pictures in its part.
  const auto firstHasFrames = [&] {
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().find("video.mp4") != std::string::npos && entry.file_size() > 0)
        return true;
    return false;
  };
  for (int waited = 0; waited < 600 && !firstHasFrames(); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const pid_t second = render("300");
  EXPECT_EQ(fx::tools::WaitProcess(first), 0);
  EXPECT_EQ(fx::tools::WaitProcess(second), 0);
  const ProcessRun probe =
      RunProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", video}, Capture::Both);
  EXPECT_NEAR(std::atof(probe.output.c_str()), 5.0, 0.1) << probe.output;
  const std::set<std::string> expected = {"fill.hlsl", "out.mp4", "show.fxp", "show.fxs"};
  EXPECT_EQ(Names(dir), expected);
}

// Tools started together without a display each start a virtual one, and
// never two on the same display number.
TEST_F(FilesTest, ChecksStartedTogetherWithoutADisplayAllSucceed) {
  fx::tools::ProcessOptions options;
  options.environment = {{"DISPLAY", ""}};
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::vector<pid_t> checks;
  for (int i = 0; i < 12; ++i) {
    options.errors = ends[1];
    options.output = fx::tools::kNullDevice;
    checks.push_back(fx::tools::StartProcess(Command({"check", (dir / "show.fxp").string()}), options));
  }
  close(ends[1]);
  int failed = 0;
  for (pid_t pid : checks) failed += fx::tools::WaitProcess(pid) != 0;
  std::string errors;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, static_cast<size_t>(n));
  close(ends[0]);
  EXPECT_EQ(failed, 0) << errors;
  EXPECT_EQ(errors, "");
}

// An empty text is a warning for every tool, which then does its work.
TEST_F(FilesTest, AnEmptyProjectIsAWarningForEveryTool) {
  Write(dir / "empty.fxs", "");
  Write(dir / "comments.fxs", "# nothing yet\n\n");
  Write(dir / "ends.fxp", std::string(1, '\0'));
  for (const std::string file : {"empty.fxs", "comments.fxs", "ends.fxp"}) {
    const std::string path = (dir / file).string();
    const std::vector<std::vector<std::string>> runs = {
        {"check", path},
        {"pack", path, "-o", (dir / "player").string()},
        {"render", path, "--frames", "2", "--wav", (dir / "x.wav").string()},
    };
    for (const auto& arguments : runs) {
      const ProcessRun run = Fxtool(arguments);
      EXPECT_EQ(run.status, 0) << arguments[0] << " " << file << ": " << run.output;
      EXPECT_NE(run.output.find(path + ": warning: the project is empty: it ends before any command and plays nothing\n"),
                std::string::npos)
          << arguments[0] << " " << file << ": " << run.output;
    }
    if (file.ends_with(".fxp")) continue;
    const ProcessRun assembled = Fxtool({"asm", path, "-o", (dir / "x.fxp").string()});
    EXPECT_EQ(assembled.status, 0) << assembled.output;
    EXPECT_EQ(assembled.output, path + ": warning: the project is empty: it ends before any command and plays nothing\n");
  }
}

// Messages hold what they quote whole: a NUL inside a value, the reason a
// folder cannot be made.
TEST_F(FilesTest, MessagesSayWhatHappened) {
  Write(dir / "nul.fxs", std::string("ProjectStart\nFrameStart\n  Tempo tempo=12") + '\0' + "34\n");
  const ProcessRun nul = Fxtool({"asm", (dir / "nul.fxs").string()});
  EXPECT_EQ(nul.status, 1);
  EXPECT_NE(nul.output.find("not '12\\x0034'"), std::string::npos) << nul.output;

  // A command line with a newline in a word: still one line, the newline shown.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"asm", "a.fxs", "--bo\ngus"}, {"render", "a.fxp", "--frames", "1\n2"}, {"fro\nb"}}) {
    const ProcessRun run = Fxtool(arguments);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_NE(run.output.find("\\x0a"), std::string::npos) << run.output;
  }

  // A folder nobody may write to: dis cannot make its shaders' folder there.
  fs::create_directories(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  std::vector<std::string> argv = Command({"dis", (dir / "show.fxp").string(), "-o", (dir / "locked/show.fxs").string()});
  // Permissions do not hold for root: the run is made as nobody.
  if (geteuid() == 0) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  fs::permissions(dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  const ProcessRun locked = RunProcess(argv, Capture::Errors);
  EXPECT_EQ(locked.status, 1) << locked.output;
  EXPECT_EQ(locked.output, "fxtool dis: cannot make the folder " + (dir / "locked/shaders").string() +
                               ": Permission denied\n");
}

}  // namespace
