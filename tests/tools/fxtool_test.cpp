// fxtool run as a program: files in and out, help, and one-line failures.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string out;  // standard output, or standard error alone with stderrOnly
};

ProgramRun Fxtool(const std::string& arguments, bool stderrOnly = false) {
  const std::string command = std::string(FXTOOL_PATH) + " " + arguments + (stderrOnly ? " 2>&1 >/dev/null" : "");
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class FxtoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("fxtool_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(FxtoolTest, AsmAndDisCarryHlslFilesBesideTheText) {
  Write(dir / "src/hlsl/obj.hlsl", "float4 PS() : SV_Target { return 1; }\r\n");
  Write(dir / "src/show.fxs",
        "ProjectStart\nFrameStart\n  Call SCENE\nFrameEnd\nBlock SCENE\n"
        "  ShaderDef objShow source=@hlsl/obj.hlsl\n  DrawPass objShow gridWidth=1 gridHeight=1\n  Return\n");
  ASSERT_EQ(Fxtool("asm " + (dir / "src/show.fxs").string() + " -o " + (dir / "show.fxp").string()).status, 0);
  const ProgramRun dis = Fxtool("dis " + (dir / "show.fxp").string() + " -o " + (dir / "out/show.fxs").string());
  ASSERT_EQ(dis.status, 0);
  EXPECT_EQ(Slurp(dir / "out/shaders/objShow.hlsl"), Slurp(dir / "src/hlsl/obj.hlsl"));
  EXPECT_NE(Slurp(dir / "out/show.fxs").find("ShaderDef objShow source=@shaders/objShow.hlsl\n"), std::string::npos);
  // Default output name: the source with .fxp.
  ASSERT_EQ(Fxtool("asm " + (dir / "out/show.fxs").string()).status, 0);
  EXPECT_EQ(Slurp(dir / "out/show.fxp"), Slurp(dir / "show.fxp"));
  // To standard output the sources go inline.
  const ProgramRun inlined = Fxtool("dis " + (dir / "show.fxp").string());
  EXPECT_EQ(inlined.status, 0);
  EXPECT_NE(inlined.out.find("source=\"float4 PS() : SV_Target { return 1; }\\r\\n\""), std::string::npos);
}

TEST_F(FxtoolTest, TheBundledProjectSurvivesDisAndAsm) {
  const std::string show = (dir / "show.fxp").string();
  ASSERT_EQ(Fxtool("asm " FX_SOURCE_DIR "/project/show.fxs -o " + show).status, 0);
  ASSERT_EQ(Fxtool("dis " + show + " -o " + (dir / "back.fxs").string()).status, 0);
  ASSERT_EQ(Fxtool("asm " + (dir / "back.fxs").string() + " -o " + (dir / "back.fxp").string()).status, 0);
  EXPECT_EQ(Slurp(dir / "back.fxp"), Slurp(show));
  EXPECT_FALSE(Slurp(show).empty());
}

TEST_F(FxtoolTest, EveryFailureIsOneLineOnStandardErrorAndANonZeroExit) {
  Write(dir / "bad.fxs", "FrameStart\n  Tempo tempo=99999\n  Call nowhere\n");
  Write(dir / "bad.fxp", std::string("\x01\x02", 2));
  struct Case {
    std::string arguments;
    std::string firstLine;
    int lines;
  };
  const Case cases[] = {
      {"asm " + (dir / "bad.fxs").string(),
       (dir / "bad.fxs").string() + ":2:15: expected an integer -32768..32767 for tempo, not '99999'", 2},
      {"asm " + (dir / "missing.fxs").string(), "fxtool asm: cannot open " + (dir / "missing.fxs").string(), 1},
      {"dis " + (dir / "bad.fxp").string(), "fxtool dis: " + (dir / "bad.fxp").string() + ": offset 0: ProjectStart cut short", 1},
      {"dis", "fxtool dis: expected arguments FILE.fxp, got 0", 1},
      {"asm a.fxs --bogus", "fxtool asm: unknown option '--bogus'", 1},
      {"asm a.fxs -o", "fxtool asm: expected OUT.fxp after -o", 1},
      {"frobnicate", "fxtool: unknown command 'frobnicate'", 1},
      {"", "fxtool: expected a command", 1},
      {"play x.fxp --size 12", "fxtool play: expected --size WxH with two positive numbers", 1},
      {"play x.fxp --start -3", "fxtool play: expected --start FRAME with a frame 0..32767", 1},
      {"play " + (dir / "bad.fxp").string(), "fxtool play: " + (dir / "bad.fxp").string() + " is not a playable project", 1},
      {"pack " + (dir / "bad.fxp").string(), "fxtool pack: " + (dir / "bad.fxp").string() + " is not a playable project", 1},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Fxtool(c.arguments, true);
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_EQ(run.out.rfind(c.firstLine, 0), 0u) << c.arguments << "\n got: " << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), c.lines) << run.out;
  }
  EXPECT_FALSE(fs::exists(dir / "bad.fxp.fxp"));
}

TEST_F(FxtoolTest, HelpListsEveryCommandAndOption) {
  const ProgramRun help = Fxtool("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"asm", "dis", "check", "pack", "schema", "-o OUT.fxp", "--depfile FILE", "-o OUT.fxs",
                           "--sources DIR", "--inline", "-o PLAYER", "play", "--windowed", "--size WxH",
                           "--start FRAME", "--no-vsync"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  const ProgramRun dis = Fxtool("dis --help");
  EXPECT_EQ(dis.status, 0);
  EXPECT_NE(dis.out.find("usage: fxtool dis FILE.fxp [OPTIONS]"), std::string::npos);
  EXPECT_NE(dis.out.find("--inline"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(FxtoolTest, CheckCompilesEveryShaderAndPointsAtTheLineOfTheIncludedSource) {
  Write(dir / "lib.hlsl", "float Brighten(float x) {\r\n  return x * 2;\r\n}\r\n");
  Write(dir / "good.hlsl",
        "//include lib\r\nfloat4 VS(uint id : SV_VertexID) : SV_Position { return float4(0, 0, 0, 1); }\r\n"
        "float4 PS() : SV_Target0 { return Brighten(0.25); }\r\n");
  Write(dir / "show.fxs",
        "ProjectStart\nFrameStart\nFrameEnd\nBlock sLib\n"
        "  ShaderDef lib includeOnly=1 source=@lib.hlsl\n  ShaderDef good source=@good.hlsl\n  Return\n");
  ASSERT_EQ(Fxtool("asm " + (dir / "show.fxs").string() + " -o " + (dir / "show.fxp").string()).status, 0);
  const ProgramRun ok = Fxtool("check " + (dir / "show.fxp").string());
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_NE(ok.out.find("shaders (2): 0 \"lib\", 1 \"good\""), std::string::npos) << ok.out;

  // The same shader with an error on line 2 of the library it includes.
  Write(dir / "lib.hlsl", "float Brighten(float x) {\r\n  return x * missing;\r\n}\r\n");
  ASSERT_EQ(Fxtool("asm " + (dir / "show.fxs").string() + " -o " + (dir / "show.fxp").string()).status, 0);
  const ProgramRun bad = Fxtool("check " + (dir / "show.fxp").string(), true);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("shader 1 \"good\", vertex stage (VS) does not compile:"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("lib:2:"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("missing"), std::string::npos) << bad.out;
}

}  // namespace

namespace {

// An orange screen with a one-note song: pictures and sound to check.
void WriteOrangeProject(const fs::path& dir) {
  Write(dir / "orange.fxs",
        "ProjectStart\nFrameStart\n"
        "  Tempo 120\n    Track lead volume=255\n      Pattern start=0 rows=1 repeats=100 speed=1\n        A-4\n"
        "      Oscillator volume=255 waveform=1\n    MasterMix\n"
        "  Call SCENE\nFrameEnd\n"
        "Block SCENE\n  Clear colour=1 depth=1 red=255 green=128 alpha=255\n  Return\n");
  ASSERT_EQ(Fxtool("asm " + (dir / "orange.fxs").string() + " -o " + (dir / "orange.fxp").string()).status, 0);
}

TEST_F(FxtoolTest, RenderWritesNumberedPicturesOfWhatThePlayerShows) {
  WriteOrangeProject(dir);
  const ProgramRun run = Fxtool("render " + (dir / "orange.fxp").string() + " --frames 5 --every 2 --size 64x36 " +
                                "--png-dir " + (dir / "png").string() + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
  for (const char* name : {"frame_000000.png", "frame_000002.png", "frame_000004.png"})
    EXPECT_TRUE(fs::exists(dir / "png" / name)) << name;
  EXPECT_FALSE(fs::exists(dir / "png/frame_000001.png"));
  // The centre pixel, through ImageMagick when it is here.
  const std::string probe = "convert " + (dir / "png/frame_000004.png").string() +
                            " -format '%[fx:int(255*p{32,18}.r)],%[fx:int(255*p{32,18}.g)],%[fx:int(255*p{32,18}.b)]' info:";
  FILE* pipe = popen(probe.c_str(), "r");
  char text[64] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, pipe);
  pclose(pipe);
  if (n == 0) GTEST_SKIP() << "no ImageMagick to read the picture back";
  EXPECT_STREQ(text, "255,128,0");
}

TEST_F(FxtoolTest, RenderMakesAVideoWithSoundThatFfprobeConfirms) {
  if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg here";
  WriteOrangeProject(dir);
  const fs::path video = dir / "five.mp4";
  const ProgramRun run =
      Fxtool("render " + (dir / "orange.fxp").string() + " --frames 300 --size 96x54 --video " + video.string() + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
  FILE* pipe = popen(("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,r_frame_rate,channels "
                      "-show_entries format=duration -of compact=p=0:nk=1 " + video.string()).c_str(), "r");
  std::string out;
  char buffer[512];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  EXPECT_NE(out.find("h264|video|96|54|60/1"), std::string::npos) << out;
  EXPECT_NE(out.find("aac|audio|2"), std::string::npos) << out;
  const double duration = std::stod(out.substr(out.rfind('\n', out.size() - 2) + 1));
  EXPECT_NEAR(duration, 5.0, 0.05) << out;
  EXPECT_FALSE(fs::exists(dir / "five.mp4.video.mp4"));  // the parts are gone
}

TEST_F(FxtoolTest, AnInterruptedVideoRenderLeavesAPlayableFile) {
  if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg here";
  WriteOrangeProject(dir);
  const fs::path video = dir / "cut.mp4";
  const std::string command = std::string("sh -c '") + FXTOOL_PATH + " render " + (dir / "orange.fxp").string() +
                              " --frames 12000 --size 640x360 --video " + video.string() +
                              " 2>/dev/null & pid=$!; while [ ! -s " + video.string() +
                              ".video.mp4 ]; do sleep 0.1; done; sleep 1; kill -INT $pid; wait $pid; echo $?'";
  FILE* pipe = popen(command.c_str(), "r");
  char status[16] = {};
  std::fread(status, 1, sizeof status - 1, pipe);
  pclose(pipe);
  EXPECT_EQ(std::string(status), "130\n");
  pipe = popen(("ffprobe -v error -show_entries format=duration -of csv=p=0 " + video.string()).c_str(), "r");
  char duration[64] = {};
  std::fread(duration, 1, sizeof duration - 1, pipe);
  pclose(pipe);
  const double seconds = std::atof(duration);
  EXPECT_GT(seconds, 0.1) << duration;
  EXPECT_LT(seconds, 200.0) << duration;
}

TEST_F(FxtoolTest, RenderRefusesWhatItCannotWrite) {
  WriteOrangeProject(dir);
  const std::string project = (dir / "orange.fxp").string();
  struct Case {
    std::string arguments;
    const char* message;
  };
  const Case cases[] = {
      {"", "nothing to write"},
      {" --wav x.wav --frames 0", "--frames N"},
      {" --video x.mp4 --size 95x54", "even width and height"},
      {" --png-dir p --size 10x10", "--size WxH"},
      {" --wav x.wav --start 35999", "outside the sound buffer"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Fxtool("render " + project + c.arguments, true);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  }
}

}  // namespace

namespace {

TEST_F(FxtoolTest, AFolderOrAnEmptyFileGivenAsAProjectIsRefusedInOneLine) {
  const std::string folder = dir.string();
  Write(dir / "empty.fxp", "");
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"check " + folder, "it is a folder"},
      {"asm " + folder + " -o " + (dir / "x.fxp").string(), "it is a folder"},
      {"dis " + folder, "it is a folder"},
      {"render " + folder + " --wav " + (dir / "x.wav").string(), "it is a folder"},
      {"play " + folder, "it is a folder"},
      {"pack " + folder + " -o " + (dir / "x").string(), "it is a folder"},
      {"check " + (dir / "empty.fxp").string(), "the file is empty"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Fxtool(c.arguments, true);
    EXPECT_EQ(run.status, 1) << c.arguments << ": " << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << ": " << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  }
}

// A project copies the files its text names into itself, to be packed and
// shared: they must lie in the text's folder or below unless allowed.
TEST_F(FxtoolTest, AsmReadsFilesOnlyFromTheFolderOfTheTextUnlessAllowed) {
  const std::string shader = "float4 PS() : SV_Target { return 1; }\r\n";
  Write(dir / "outside.hlsl", shader);
  Write(dir / "src/deep/inside.hlsl", shader);
  fs::create_symlink(dir / "outside.hlsl", dir / "src/link.hlsl");
  struct Case {
    std::string reference;
    bool inside;
  };
  const Case cases[] = {
      {"@deep/inside.hlsl", true},
      {"@deep/../deep/inside.hlsl", true},
      {"@" + (dir / "src/deep/inside.hlsl").string(), true},
      {"@../outside.hlsl", false},
      {"@deep/../../outside.hlsl", false},
      {"@" + (dir / "outside.hlsl").string(), false},
      {"@/etc/passwd", false},
      {"@link.hlsl", false},  // a link inside that points outside
  };
  for (const Case& c : cases) {
    Write(dir / "src/show.fxs", "ShaderDef s source=" + c.reference + "\n");
    const std::string command = "asm " + (dir / "src/show.fxs").string() + " -o " + (dir / "show.fxp").string();
    const ProgramRun run = Fxtool(command, true);
    if (c.inside) {
      EXPECT_EQ(run.status, 0) << c.reference << ": " << run.out;
      continue;
    }
    EXPECT_EQ(run.status, 1) << c.reference;
    EXPECT_NE(run.out.find(":1:20: cannot read HLSL file"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("outside the folder of"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--allow-outside"), std::string::npos) << run.out;
    if (c.reference != "@/etc/passwd") EXPECT_EQ(Fxtool(command + " --allow-outside", true).status, 0) << c.reference;
  }
}

TEST_F(FxtoolTest, AsmStopsAtTheProjectLimitAndCutsLongValuesInMessages) {
  // 10,000 shaders of 64,042 bytes each: the limit is passed at the 391st.
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "ShaderDef\n";
  Write(dir / "big.fxs", text);
  const ProgramRun big = Fxtool("asm " + (dir / "big.fxs").string() + " -o " + (dir / "big.fxp").string(), true);
  EXPECT_EQ(big.status, 1);
  EXPECT_EQ(big.out.rfind((dir / "big.fxs").string() + ":391:1: the commands so far take 25040422 bytes", 0), 0u)
      << big.out.substr(0, 300);
  EXPECT_EQ(std::count(big.out.begin(), big.out.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(dir / "big.fxp"));

  // A 10 MB value is quoted by its start and its length.
  Write(dir / "long.fxs", "ProjectStart\nFrameStart\n  Tempo tempo=" + std::string(10'000'000, '7') + "\n");
  const ProgramRun longValue = Fxtool("asm " + (dir / "long.fxs").string(), true);
  EXPECT_EQ(longValue.status, 1);
  EXPECT_NE(longValue.out.find("not '" + std::string(60, '7') + "... (10000000 characters)'"), std::string::npos)
      << longValue.out.substr(0, 300);
  EXPECT_LT(longValue.out.size(), 300u);
}

TEST_F(FxtoolTest, RenderTriesItsOutputsBeforeTheFirstFrame) {
  WriteOrangeProject(dir);
  const std::string project = (dir / "orange.fxp").string();
  fs::create_directories(dir / "folder.mp4");
  const std::string cases[] = {
      " --video " + (dir / "no/such/folder/x.mp4").string(),
      " --video /proc/x.mp4",
      " --video " + (dir / "folder.mp4").string(),
      " --wav " + (dir / "no/such/folder/x.wav").string(),
      " --wav " + (dir / "folder.mp4").string() + " --png-dir " + (dir / "png").string(),
  };
  for (const std::string& arguments : cases) {
    // The whole show would take minutes: a refusal must come first.
    const ProgramRun run = Fxtool("render " + project + " --size 64x36" + arguments, true);
    EXPECT_EQ(run.status, 1) << arguments;
    EXPECT_TRUE(run.out.find("cannot create") != std::string::npos || run.out.find("cannot write") != std::string::npos)
        << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_FALSE(fs::exists(dir / "png")) << arguments;
  }
}

// fxtool render in a process group of its own, as a terminal runs a command,
// signalled after delayMs (after frames reached the video, with rendering): the
// whole group (a Ctrl-C typed at the terminal) or the tool alone. Returns its
// exit status, -1 when it did not end within 60 s of the signal.
int SignalledRender(const std::string& project, const fs::path& video, int signal, int delayMs, bool wholeGroup,
                    bool rendering) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    freopen("/dev/null", "w", stderr);
    execl(FXTOOL_PATH, FXTOOL_PATH, "render", project.c_str(), "--frames", "30000", "--size", "64x36", "--video",
          video.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  const fs::path part = video.string() + ".video.mp4";
  std::error_code ec;
  for (int waited = 0; rendering && waited < 1200 && !(fs::exists(part, ec) && fs::file_size(part, ec) > 0); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  kill(wholeGroup ? -pid : pid, signal);
  int status = 0;
  for (int waited = 0; waited < 600; ++waited) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

double VideoSeconds(const fs::path& video) {
  FILE* pipe = popen(("ffprobe -v error -show_entries format=duration -of csv=p=0 " + video.string() + " 2>&1").c_str(), "r");
  char text[256] = {};
  std::fread(text, 1, sizeof text - 1, pipe);
  pclose(pipe);
  return std::atof(text);
}

TEST_F(FxtoolTest, AnInterruptEndsARenderPromptlyWithAPlayableFileOrNothing) {
  if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg here";
  WriteOrangeProject(dir);
  const std::string project = (dir / "orange.fxp").string();
  struct Case {
    const char* what;
    int signal, delayMs;
    bool wholeGroup;
    bool framesExpected;  // false: the render may have stopped before its first frame
  };
  const Case cases[] = {
      {"Ctrl-C at once", SIGINT, 100, true, false},
      {"Ctrl-C during start-up", SIGINT, 300, true, false},
      {"Ctrl-C later in start-up", SIGINT, 600, true, false},
      {"Ctrl-C while rendering", SIGINT, 500, true, true},
      {"SIGTERM while rendering", SIGTERM, 500, false, true},
  };
  for (const Case& c : cases) {
    const fs::path video = dir / "cut.mp4";
    fs::remove(video);
    EXPECT_EQ(SignalledRender(project, video, c.signal, c.delayMs, c.wholeGroup, c.framesExpected), 130) << c.what;
    // No parts are left beside the result.
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().string().find("cut.mp4."), std::string::npos) << c.what << ": " << entry.path();
    if (!c.framesExpected && !fs::exists(video)) continue;
    const double seconds = VideoSeconds(video);
    EXPECT_GT(seconds, 0.0) << c.what;
    EXPECT_LT(seconds, 30000 / 60.0) << c.what;
  }
}

}  // namespace
