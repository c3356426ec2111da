// fxtool run as a program: files in and out, help, and one-line failures.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/carried_project.h"
#include "test_files.h"
#include "tools/process.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string out;  // standard output, or standard error alone with stderrOnly (or both)
};

// fxtool with the words of `arguments` (no shell: the paths here hold no blanks).
ProgramRun Fxtool(const std::string& arguments, bool stderrOnly = false,
                  fx::tools::Capture both = fx::tools::Capture::Output) {
  std::vector<std::string> argv = fx::tools::Words(arguments);
  argv.insert(argv.begin(), FXTOOL_PATH);
  const fx::tools::ProcessRun run = fx::tools::RunProcess(argv, stderrOnly ? fx::tools::Capture::Errors : both);
  return {run.status, run.output};
}

// A program on PATH with the words of `line`: its exit status and standard output.
ProgramRun Program(const std::string& line) {
  const fx::tools::ProcessRun run = fx::tools::RunProcess(fx::tools::Words(line));
  return {run.status, run.output};
}

// The pictures a video render has written so far, in its temporary part
// beside the video (named for the process); 0 before there is one.
uintmax_t PartBytes(const fs::path& video) {
  std::error_code ec;
  const std::string prefix = "." + video.filename().string() + ".video.mp4.";
  for (const auto& entry : fs::directory_iterator(video.parent_path(), ec))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) return fs::file_size(entry.path(), ec);
  return 0;
}

bool HaveFfprobe() {
  return fx::tools::RunProcess({"ffprobe", "-version"}, fx::tools::Capture::Both).status == 0;
}

using fx::testfiles::Slurp;
using fx::testfiles::Write;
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
      {"play x.fxp --start -3", "fxtool play: expected --start FRAME with a frame 0..32767 or bar:beat[:row]", 1},
      {"play x.fxp --size=640x", "fxtool play: expected --size WxH with two positive numbers, such as 1280x720, "
                                 "not '640x'", 1},
      {"live x.fxs --scale 1.5", "fxtool live: expected --scale S with S from 0.25 to 1, not '1.5'", 1},
      {"render x.fxp --wav x.wav --every 0", "fxtool render: expected --every K with K of at least 1, not '0'", 1},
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

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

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

  // The same shader with an error on line 2 of the library it includes, at
  // column 14; both stages fail on it, and it is told once.
  Write(dir / "lib.hlsl", "float Brighten(float x) {\r\n  return x * missing;\r\n}\r\n");
  ASSERT_EQ(Fxtool("asm " + (dir / "show.fxs").string() + " -o " + (dir / "show.fxp").string()).status, 0);
  const struct {
    std::string file, header, message;
  } cases[] = {
      // From the text: the HLSL files themselves.
      {(dir / "show.fxs").string(),
       (dir / "good.hlsl").string() + ": shader 1 \"good\" does not compile (vertex stage VS, pixel stage PS):\n",
       (dir / "lib.hlsl").string() + ":2:14: error: 'missing' : unknown variable\n"},
      // From a binary project: the shaders' names.
      {(dir / "show.fxp").string(),
       (dir / "show.fxp").string() + ": shader 1 \"good\" does not compile (vertex stage VS, pixel stage PS):\n",
       "lib:2:14: error: 'missing' : unknown variable\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun bad = Fxtool("check " + c.file, true);
    EXPECT_EQ(bad.status, 1) << c.file;
    EXPECT_EQ(Occurrences(bad.out, c.header), 1u) << bad.out;
    EXPECT_EQ(Occurrences(bad.out, c.message), 1u) << bad.out;
    EXPECT_EQ(Occurrences(bad.out, "does not compile"), 1u) << bad.out;
  }
}

// Each shader message once, at FILE:LINE:COLUMN of the author's file, as an
// error: a parse failure at the column the parser stopped at (in an included
// library too), a missing entry point at the file.
TEST_F(FxtoolTest, ShaderMessagesAreErrorsAtTheAuthorsFileLineAndColumn) {
  const std::string vs = "float4 VS(uint id : SV_VertexID) : SV_Position { return float4(0, 0, 0, 1); }\n";
  Write(dir / "lib.hlsl", "float One() { return 1; }\nfloat Two() { float y = ; return y; }\n");
  Write(dir / "local.hlsl", vs + "float4 PS() : SV_Target { float x = ; return x; }\n");
  Write(dir / "included.hlsl", "//include lib\n" + vs + "float4 PS() : SV_Target { return One(); }\n");
  Write(dir / "nops.hlsl", vs);
  Write(dir / "show.fxs",
        "ProjectStart\nFrameStart\nFrameEnd\nBlock sLib\n  ShaderDef lib includeOnly=1 source=@lib.hlsl\n"
        "  ShaderDef local source=@local.hlsl\n  ShaderDef included source=@included.hlsl\n"
        "  ShaderDef nops source=@nops.hlsl\n  Return\n");
  const ProgramRun run = Fxtool("check " + (dir / "show.fxs").string(), true);
  EXPECT_EQ(run.status, 1);
  const std::string messages[] = {
      (dir / "local.hlsl").string() + ":2:37: error: 'initializer' : Expected\n",
      (dir / "lib.hlsl").string() + ":2:25: error: 'initializer' : Expected\n",
      (dir / "nops.hlsl").string() + ":1:1: error: no entry point PS for the pixel stage",
  };
  for (const std::string& m : messages) EXPECT_EQ(Occurrences(run.out, m), 1u) << m << "\n" << run.out;
  // Nothing at a line of the assembled text, and no warning.
  EXPECT_EQ(run.out.find("source("), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
}

// An //include of a name that no shader declares before the one holding it
// includes nothing: an error at its line, whether the name is unknown, comes
// later, or is cut short by an underscore. (The first shader's source is raw
// bytes, which name no file: the others still point at theirs.)
TEST_F(FxtoolTest, CheckReportsAnIncludeOfAnUndeclaredNameAtItsLine) {
  Write(dir / "lib.hlsl", "float One() { return 1; }\r\n");
  Write(dir / "late.hlsl", "float Two() { return 2; }\r\n");
  Write(dir / "main.hlsl",
        "//include lib\r\n  //include nothere\r\n//include late\r\n// see //include my_lib\r\n"
        "float4 VS(uint id : SV_VertexID) : SV_Position { return float4(0, 0, 0, 1); }\r\n"
        "float4 PS() : SV_Target0 { return One(); }\r\n");
  Write(dir / "show.fxs",
        "ProjectStart\nFrameStart\nFrameEnd\nBlock sLib\n  ShaderDef raw includeOnly=1 source=$2f2f\n"
        "  ShaderDef lib includeOnly=1 source=@lib.hlsl\n"
        "  ShaderDef main source=@main.hlsl\n  ShaderDef late includeOnly=1 source=@late.hlsl\n  Return\n");
  const ProgramRun run = Fxtool("check " + (dir / "show.fxs").string(), true);
  EXPECT_EQ(run.status, 1);
  const std::string main = (dir / "main.hlsl").string();
  EXPECT_EQ(run.out,
            main + ":2:3: error: //include nothere: no shader of that name is declared in the project\n" +
            main + ":3:1: error: //include late: no shader of that name is declared before this one (shader 3 "
                   "\"late\" comes later; a shader includes only those declared before it)\n" +
            main + ":4:8: error: //include my: no shader of that name is declared in the project (a name ends at "
                   "the first character that is not a letter or a digit, here '_')\n");
}

// render stops at a shader that does not compile unless told to go on; both tell it.
TEST_F(FxtoolTest, RenderStopsAtAShaderThatDoesNotCompileUnlessToldToGoOn) {
  Write(dir / "bad.hlsl", "float4 VS(uint id : SV_VertexID) : SV_Position { return nothing; }\r\n"
                          "float4 PS() : SV_Target0 { return 1; }\r\n");
  Write(dir / "show.fxs",
        "ProjectStart\nFrameStart\n  Tempo 120\n    Track lead volume=255\n"
        "      Pattern start=0 rows=1 repeats=100 speed=1\n        A-4\n      Oscillator volume=255\n    MasterMix\n"
        "FrameEnd\nBlock sLib\n  ShaderDef bad source=@bad.hlsl\n  Return\n");
  const std::string message = (dir / "bad.hlsl").string() + ":1:57: error: 'nothing' : unknown variable\n";
  const fs::path wav = dir / "out.wav";
  const ProgramRun stopped = Fxtool("render " + (dir / "show.fxs").string() + " --frames 30 --wav " + wav.string(), true);
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(Occurrences(stopped.out, message), 1u) << stopped.out;
  EXPECT_NE(stopped.out.find("fxtool render: stopped at the first frame: 1 shader does not compile"),
            std::string::npos) << stopped.out;
  EXPECT_FALSE(fs::exists(wav));
  const ProgramRun going =
      Fxtool("render " + (dir / "show.fxs").string() + " --frames 30 --keep-going --wav " + wav.string(), true);
  EXPECT_EQ(going.status, 0) << going.out;
  EXPECT_EQ(Occurrences(going.out, message), 1u) << going.out;  // once, though it is compiled again every frame
  EXPECT_EQ(fs::file_size(wav), 44u + 30 * 735 * 4);
}

// A shader the compiler crashes on (tests/tools/fixtures) is a shader that does
// not compile: told at its ShaderDef with what the compiler finds wrong in it,
// and every tool goes on as it does after any shader that does not compile.
TEST_F(FxtoolTest, ACompilerCrashIsToldAtTheShaderDefAndTheToolGoesOn) {
  fs::copy_file(FX_SOURCE_DIR "/tests/tools/fixtures/compiler_crash.hlsl", dir / "crash.hlsl");
  Write(dir / "bad.hlsl", "float4 VS(uint id : SV_VertexID) : SV_Position { return nothing; }\r\n"
                          "float4 PS() : SV_Target0 { return 1; }\r\n");
  Write(dir / "show.fxs",
        "ProjectStart\nFrameStart\n  Tempo 120\n    Track lead volume=255\n"
        "      Pattern start=0 rows=1 repeats=100 speed=1\n        A-4\n      Oscillator volume=255\n    MasterMix\n"
        "FrameEnd\nBlock sLib\n  ShaderDef crash source=@crash.hlsl\n  ShaderDef bad source=@bad.hlsl\n  Return\n");
  const std::string text = (dir / "show.fxs").string(), binary = (dir / "show.fxp").string();
  ASSERT_EQ(Fxtool("asm " + text + " -o " + binary).status, 0);
  const std::string crashed =
      "error: the shader compiler crashed on this shader (vertex stage VS, signal 11: Segmentation fault) "
      "(shader 0 \"crash\")\n";
  const std::string bad = ":1:57: error: 'nothing' : unknown variable\n";
  const fs::path wav = dir / "out.wav";
  const struct {
    std::string arguments;
    int status;
    std::vector<std::string> messages;
  } cases[] = {
      {"check " + text, 1,
       {text + ":11:26: " + crashed, (dir / "crash.hlsl").string() + ":7:12: error: 'VS' : function already has a body\n",
        (dir / "bad.hlsl").string() + bad}},
      {"check " + binary, 1,
       {binary + ": shader 0: " + crashed, "crash:7:12: error: 'VS' : function already has a body\n", "bad" + bad}},
      {"render " + text + " --frames 30 --wav " + wav.string(), 1,
       {text + ":11:26: " + crashed, "fxtool render: stopped at the first frame: 2 shaders do not compile"}},
      {"render " + text + " --frames 30 --keep-going --wav " + wav.string(), 0, {text + ":11:26: " + crashed}},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Fxtool(c.arguments, true);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.out;
    for (const std::string& message : c.messages)
      EXPECT_EQ(Occurrences(run.out, message), 1u) << c.arguments << "\n" << message << "\n" << run.out;
  }
  EXPECT_EQ(fs::file_size(wav), 44u + 30 * 735 * 4);
}

void WriteOrangeProject(const fs::path& dir);  // below

// play, render, check and pack take the text of a project as they take its
// binary form, and say in words when a file is neither.
TEST_F(FxtoolTest, ToolsTakeProjectTextAndSayWhatIsNotAProject) {
  WriteOrangeProject(dir);
  const std::string text = (dir / "orange.fxs").string();
  const ProgramRun check = Fxtool("check " + text);
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("valid project"), std::string::npos) << check.out;
  for (const std::string& file : {text, (dir / "orange.fxp").string()})
    ASSERT_EQ(Fxtool("render " + file + " --frames 20 --wav " + file + ".wav").status, 0) << file;
  EXPECT_EQ(Slurp(text + ".wav"), Slurp(dir / "orange.fxp.wav"));
  EXPECT_GT(Slurp(text + ".wav").size(), 44u + 19 * 735 * 4);
  ASSERT_EQ(Fxtool("pack " + text + " -o " + (dir / "orange").string()).status, 0);
  EXPECT_TRUE(fs::exists(dir / "orange"));

  Write(dir / "bad.fxs", "FrameStart\n  Tempo tempo=99999\n");
  Write(dir / "notes.txt", "FrameStart\n");
  Write(dir / "picture.png", "\x89PNG\r\n\x1a\n");
  for (const std::string tool : {"play", "render", "check", "pack"}) {
    const std::string tail = tool == "render" ? " --wav " + (dir / "x.wav").string() : "";
    const struct {
      std::string file, line;
    } cases[] = {
        {(dir / "bad.fxs").string(),
         (dir / "bad.fxs").string() + ":2:15: expected an integer -32768..32767 for tempo, not '99999'\n"},
        {(dir / "notes.txt").string(),
         "fxtool " + tool + ": not a project: " + (dir / "notes.txt").string() +
             " begins with the byte 0x46, which starts no command (it reads as text; a project's text is "
             "assembled when its name ends in .fxs)\n"},
        {(dir / "picture.png").string(), "fxtool " + tool + ": not a project: " + (dir / "picture.png").string() +
                                             " begins with the byte 0x89, which starts no command\n"},
    };
    for (const auto& c : cases) {
      const ProgramRun run = Fxtool(tool + " " + c.file + tail, true);
      EXPECT_EQ(run.status, 1) << tool << " " << c.file;
      EXPECT_EQ(run.out, c.line) << tool;
    }
  }
}

}  // namespace

namespace {

// An orange screen with a one-note song: pictures and sound to check.
// pack --windows writes NAME.exe: a Windows program for x86-64 carrying the
// project and its translated shaders, the same trailer the Linux player carries.
TEST_F(FxtoolTest, PackForWindowsWritesAWindowsPlayerCarryingTheProject) {
  WriteOrangeProject(dir);
  const ProgramRun pack = Fxtool("pack --windows " + (dir / "orange.fxs").string(), true);
  if (pack.out.find("carries no Windows player") != std::string::npos) GTEST_SKIP() << pack.out;
  ASSERT_EQ(pack.status, 0) << pack.out;
  const std::string exe = Slurp(dir / "orange.exe");
  ASSERT_GT(exe.size(), 0x400u);
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(exe[at])) | uint32_t(uint8_t(exe[at + 1])) << 8 | uint32_t(uint8_t(exe[at + 2])) << 16 |
           uint32_t(uint8_t(exe[at + 3])) << 24;
  };
  EXPECT_EQ(exe.substr(0, 2), "MZ");
  const uint32_t pe = u32(0x3c);
  ASSERT_LT(pe + 6u, exe.size());
  EXPECT_EQ(exe.substr(pe, 4), std::string("PE\0\0", 4));
  EXPECT_EQ(u32(pe + 4) & 0xffff, 0x8664u);  // x86-64

  ASSERT_EQ(Fxtool("pack " + (dir / "orange.fxs").string() + " -o " + (dir / "orange").string()).status, 0);
  std::vector<uint8_t> stored[2], shaders[2];
  std::string error;
  ASSERT_EQ(fx::ReadProjectTrailer((dir / "orange.exe").c_str(), stored[0], shaders[0], error), fx::TrailerStatus::Found) << error;
  ASSERT_EQ(fx::ReadProjectTrailer((dir / "orange").c_str(), stored[1], shaders[1], error), fx::TrailerStatus::Found) << error;
  EXPECT_EQ(stored[0], stored[1]);
  EXPECT_EQ(shaders[0], shaders[1]);
  std::vector<uint8_t> project(1 << 20);
  const int64_t size = fx::DecompressProject(stored[0], project.data(), project.size());
  const std::string fxp = Slurp(dir / "orange.fxp");
  ASSERT_EQ(size, static_cast<int64_t>(fxp.size()));
  EXPECT_EQ(std::string(project.begin(), project.begin() + size), fxp);
}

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
                                "--png-dir " + (dir / "png").string(), false, fx::tools::Capture::Both);
  ASSERT_EQ(run.status, 0) << run.out;
  for (const char* name : {"frame_000000.png", "frame_000002.png", "frame_000004.png"})
    EXPECT_TRUE(fs::exists(dir / "png" / name)) << name;
  EXPECT_FALSE(fs::exists(dir / "png/frame_000001.png"));
  // From a start frame, each picture is named by the frame position it shows.
  const ProgramRun late = Fxtool("render " + (dir / "orange.fxp").string() + " --start 3300 --frames 3 --every 2 " +
                                 "--size 64x36 --png-dir " + (dir / "late").string(),
                                 false, fx::tools::Capture::Both);
  ASSERT_EQ(late.status, 0) << late.out;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "late")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame_003300.png", "frame_003302.png"}));
  // The centre pixel, through ImageMagick when it is here.
  const fx::tools::ProcessRun probe = fx::tools::RunProcess(
      {"convert", (dir / "png/frame_000004.png").string(), "-format",
       "%[fx:int(255*p{32,18}.r)],%[fx:int(255*p{32,18}.g)],%[fx:int(255*p{32,18}.b)]", "info:"});
  const std::string text = probe.output;
  const size_t n = text.size();
  if (n == 0) GTEST_SKIP() << "no ImageMagick to read the picture back";
  EXPECT_EQ(text, "255,128,0");
}

TEST_F(FxtoolTest, RenderMakesAVideoWithSoundThatFfprobeConfirms) {
  if (!HaveFfprobe()) GTEST_SKIP() << "no ffmpeg here";
  WriteOrangeProject(dir);
  const fs::path video = dir / "five.mp4";
  const ProgramRun run =
      Fxtool("render " + (dir / "orange.fxp").string() + " --frames 300 --size 96x54 --video " + video.string(), false,
             fx::tools::Capture::Both);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string out = Program("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,"
                                  "r_frame_rate,channels -show_entries format=duration -of compact=p=0:nk=1 " +
                                  video.string())
                              .out;
  EXPECT_NE(out.find("h264|video|96|54|60/1"), std::string::npos) << out;
  EXPECT_NE(out.find("aac|audio|2"), std::string::npos) << out;
  const double duration = std::stod(out.substr(out.rfind('\n', out.size() - 2) + 1));
  EXPECT_NEAR(duration, 5.0, 0.05) << out;
  // The parts are gone: the folder holds the project and the video.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"five.mp4", "orange.fxp", "orange.fxs"}));
}

TEST_F(FxtoolTest, AnInterruptedVideoRenderLeavesAPlayableFile) {
  if (!HaveFfprobe()) GTEST_SKIP() << "no ffmpeg here";
  WriteOrangeProject(dir);
  const fs::path video = dir / "cut.mp4";
  // As a terminal runs it: Ctrl-C once the video has frames.
  fx::tools::ProcessOptions options;
  options.errors = fx::tools::kNullDevice;
  const pid_t render = fx::tools::StartProcess(
      fx::tools::Words(std::string(FXTOOL_PATH) + " render " + (dir / "orange.fxp").string() +
                       " --frames 12000 --size 640x360 --video " + video.string()),
      options);
  ASSERT_GT(render, 0);
  while (PartBytes(video) == 0 && fx::tools::WaitProcessFor(render, 0.1) < 0) {
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  kill(render, SIGINT);
  EXPECT_EQ(fx::tools::WaitProcess(render), 130);
  const std::string duration = Program("ffprobe -v error -show_entries format=duration -of csv=p=0 " + video.string()).out;
  const double seconds = std::atof(duration.c_str());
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

// What plays but looks like a mistake is a warning at its offset: check exits 0.
TEST_F(FxtoolTest, CheckWarnsOfWhatPlaysButLooksLikeAMistake) {
  std::string draw(69, '\0'), bind(15, '\0');
  draw[0] = 16, draw[1] = 3, draw[5] = 1, draw[7] = 1;  // DrawPass of slot 3, 1 x 1 cells
  bind[0] = 28, bind[5] = 3;                            // TextureBind of stage code 3
  struct Case {
    const char* name;
    std::string bytes;
    std::string warning;
  };
  const Case cases[] = {
      {"empty.fxp", "", "warning: the project is empty"},
      {"end.fxp", std::string(1, '\0'), "warning: the project is empty"},
      {"draw.fxp", draw + '\0', "warning: offset 0, opcode 16 (DrawPass): shader 3 names no shader"},
      {"bind.fxp", bind + '\0', "warning: offset 0, opcode 28 (TextureBind): stages is 3, outside 0 .. 2"},
  };
  for (const Case& c : cases) {
    Write(dir / c.name, c.bytes);
    const ProgramRun run = Fxtool("check " + (dir / c.name).string(), false, fx::tools::Capture::Both);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.out;
    EXPECT_NE(run.out.find(c.warning), std::string::npos) << c.name << ": " << run.out;
    EXPECT_NE(run.out.find("valid project"), std::string::npos) << c.name << ": " << run.out;
  }
}

TEST_F(FxtoolTest, AFolderGivenAsAProjectIsRefusedInOneLine) {
  const std::string folder = dir.string();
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
    if (c.reference != "@/etc/passwd") {
      EXPECT_EQ(Fxtool(command + " --allow-outside", true).status, 0) << c.reference;
    }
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
  fx::tools::ProcessOptions options;
  options.errors = fx::tools::kNullDevice;
  options.ownGroup = true;
  const pid_t pid = fx::tools::StartProcess(
      {FXTOOL_PATH, "render", project, "--frames", "30000", "--size", "64x36", "--video", video.string()}, options);
  for (int waited = 0; rendering && waited < 1200 && PartBytes(video) == 0; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  kill(wholeGroup ? -pid : pid, signal);
  const int status = fx::tools::WaitProcessFor(pid, 60);
  if (status >= 0) return status;
  kill(-pid, SIGKILL);
  fx::tools::WaitProcess(pid);
  return -1;
}

double VideoSeconds(const fs::path& video) {
  return std::atof(fx::tools::RunProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                          "csv=p=0", video.string()},
                                         fx::tools::Capture::Both)
                       .output.c_str());
}

TEST_F(FxtoolTest, AnInterruptEndsARenderPromptlyWithAPlayableFileOrNothing) {
  if (!HaveFfprobe()) GTEST_SKIP() << "no ffmpeg here";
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
    EXPECT_EQ(PartBytes(video), 0u) << c.what;
    if (!c.framesExpected && !fs::exists(video)) continue;
    const double seconds = VideoSeconds(video);
    EXPECT_GT(seconds, 0.0) << c.what;
    EXPECT_LT(seconds, 30000 / 60.0) << c.what;
  }
}

}  // namespace

namespace {

// The centre pixel of a picture as "R,G,B", through ImageMagick; "" without it.
std::string CentreOf(const fs::path& png, int x, int y) {
  const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  return fx::tools::RunProcess({"convert", png.string(), "-format",
                                "%[fx:int(255*" + at + ".r)],%[fx:int(255*" + at + ".g)],%[fx:int(255*" + at + ".b)]",
                                "info:"})
      .output;
}

// Red until bar 8, blue from bar 8 (frame 960 at tempo 120); the new scene's call
// comes first, so where both windows run (both ends count) red is drawn last.
constexpr const char* kCut = R"(ProjectStart
FrameStart
  Tempo 120
    Track kick volume=200
      Pattern start=0 rows=4 repeats=2 speed=1
        C-2
        C-2
        C-2
        C-2
      Pattern start=4:0 rows=4 repeats=4 speed=1
        C-2
        ---
        ---
        ---
      Oscillator volume=100
    Track bass volume=200
      Pattern start=8:0 rows=1 repeats=8 speed=1
        C-1
      Oscillator volume=100 waveform=saw shape=8
    MasterMix
  Call Blue windowOn=1 windowStart=8:0 windowLength=8:0
  Call Red windowOn=1 windowStart=0:0 windowLength=8:0
FrameEnd

Block Blue
  ScreenSelect
  Clear colour=1 red=0 green=0 blue=255 alpha=255
  Return

Block Red
  ScreenSelect
  Clear colour=1 red=255 green=0 blue=0 alpha=255
  Return
)";

}  // namespace

// A start at a cut shows the frame as a play-through does: the new scene,
// whether the start is a frame or a bar; the sound from it is unchanged.
TEST_F(FxtoolTest, RenderFromACutShowsTheNewSceneAtFramesAndBars) {
  Write(dir / "cut.fxs", kCut);
  const std::string show = (dir / "cut.fxs").string();
  struct Case {
    std::string start;
    std::string first;   // the first picture's file
    std::string colour;  // its centre
  };
  const Case cases[] = {
      {"959", "frame_000959.png", "255,0,0"},
      {"960", "frame_000960.png", "0,0,255"},
      {"8:0", "frame_000960.png", "0,0,255"},
      {"7:3:3", "frame_000953.png", "255,0,0"},  // 952.5 frames: the first frame at or after it
  };
  for (const Case& c : cases) {
    const fs::path out = dir / ("png" + c.start);
    const ProgramRun run = Fxtool("render " + show + " --start " + c.start + " --frames 1 --size 32x18 --png-dir " +
                                      out.string(),
                                  false, fx::tools::Capture::Both);
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_TRUE(fs::exists(out / c.first)) << c.start;
    const std::string colour = CentreOf(out / c.first, 16, 9);
    if (colour.empty()) GTEST_SKIP() << "no ImageMagick to read the picture back";
    EXPECT_EQ(colour, c.colour) << c.start;
  }
  // The sound from a bar is the sound from its frame, and a render from the start has it too.
  ASSERT_EQ(Fxtool("render " + show + " --start 8:0 --frames 30 --wav " + (dir / "bar.wav").string()).status, 0);
  ASSERT_EQ(Fxtool("render " + show + " --start 960 --frames 30 --wav " + (dir / "frame.wav").string()).status, 0);
  EXPECT_EQ(Slurp(dir / "bar.wav"), Slurp(dir / "frame.wav"));
  const ProgramRun bad = Fxtool("render " + show + " --start 8:x --wav " + (dir / "x.wav").string(), true);
  EXPECT_EQ(bad.out, "fxtool render: expected --start FRAME with a frame of at least 0 or bar:beat[:row], not '8:x'\n");
}

// check prints the song's length and where each track plays.
TEST_F(FxtoolTest, CheckPrintsTheSongsLengthAndEachTracksSpans) {
  Write(dir / "cut.fxs", kCut);
  const ProgramRun run = Fxtool("check " + (dir / "cut.fxs").string());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("song: tempo 120, 2 tracks; the last pattern ends at 10:0 (20 s, frame 1200)\n"
                         "  track 0 \"kick\": 0:0-2:0, 4:0-8:0\n"
                         "  track 1 \"bass\": 8:0-10:0\n"),
            std::string::npos)
      << run.out;
}

// Samples of a 16-bit WAV file that render wrote (a 44-byte header).
std::vector<int16_t> WavSamples(const fs::path& path) {
  const std::string bytes = Slurp(path);
  std::vector<int16_t> out(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
  if (!out.empty()) std::memcpy(out.data(), bytes.data() + 44, out.size() * 2);
  return out;
}

// --stems: one WAV per track, each the mix with the others muted; together they
// make the mix (to a step of rounding per track).
TEST_F(FxtoolTest, RenderStemsWriteEachTrackAndTogetherMakeTheMix) {
  Write(dir / "cut.fxs", kCut);
  const ProgramRun run = Fxtool("render " + (dir / "cut.fxs").string() + " --start 4:0 --frames 600 --wav " +
                                    (dir / "mix.wav").string() + " --stems " + (dir / "stems").string(),
                                false, fx::tools::Capture::Both);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::vector<int16_t> mix = WavSamples(dir / "mix.wav");
  const std::vector<int16_t> kick = WavSamples(dir / "stems/00_kick.wav");
  const std::vector<int16_t> bass = WavSamples(dir / "stems/01_bass.wav");
  ASSERT_EQ(mix.size(), 600u * 735 * 2);
  ASSERT_EQ(kick.size(), mix.size());
  ASSERT_EQ(bass.size(), mix.size());
  // From 4:0 (frame 480) the kick plays alone until bar 8 (frame 960), then the bass too.
  const size_t bar8 = 480u * 735 * 2;
  int64_t kickLoud = 0, bassLoudEarly = 0, bassLoudLate = 0, worst = 0;
  for (size_t i = 0; i < mix.size(); ++i) {
    kickLoud += kick[i] != 0;
    (i < bar8 ? bassLoudEarly : bassLoudLate) += bass[i] != 0;
    worst = std::max<int64_t>(worst, std::abs(int64_t{mix[i]} - kick[i] - bass[i]));
  }
  EXPECT_GT(kickLoud, 10000);
  EXPECT_EQ(bassLoudEarly, 0);
  EXPECT_GT(bassLoudLate, 10000);
  EXPECT_LE(worst, 2);
}

// --warm: only the frames just before each written one are drawn. A picture
// that adds a little red every frame shows how many were drawn: all of them
// without --warm, the warm-up and the frame itself with it.
TEST_F(FxtoolTest, RenderWarmDrawsOnlyTheFramesBeforeEachStill) {
  Write(dir / "add.hlsl",
        "static const float2 kCorners[6] = {float2(-1, -1), float2(3, -1), float2(-1, 3),\n"
        "                                   float2(-1, -1), float2(-1, 3), float2(3, -1)};\n"
        "float4 VS(uint id : SV_VertexID) : SV_Position { return float4(kCorners[id % 6], 0.5, 1); }\n"
        "float4 PS() : SV_Target { return float4(4.0 / 255.0, 0, 0, 0); }\n");
  Write(dir / "add.fxs",
        "ProjectStart\n  ScreenSelect\n  Clear colour=1 alpha=255\nFrameStart\n  Call Add\nFrameEnd\n"
        "Block Add\n  ShaderDef add source=@add.hlsl\n  ScreenSelect\n  BlendMode premultiplied\n"
        "  DrawPass add gridWidth=1 gridHeight=1\n  Return\n");
  const std::string show = (dir / "add.fxs").string();
  struct Case {
    std::string options;
    std::string red30;  // the red of frame 30
  };
  const Case cases[] = {
      // Frame 0 (written too) draws once; the two runs after playback start draw
      // as well when the frames after them are drawn, as every frame does.
      {"--every 30", "132,0,0"},            // 1 + 2 + 30 draws of 4
      {"--every 30 --warm 10", "48,0,0"},   // frame 0, then frames 20 .. 30
      {"--every 30 --warm 0", "8,0,0"},     // frame 0 and frame 30
  };
  for (const Case& c : cases) {
    const fs::path out = dir / ("png" + std::to_string(&c - cases));
    const ProgramRun run = Fxtool("render " + show + " --frames 31 --size 32x18 " + c.options + " --png-dir " +
                                      out.string(),
                                  false, fx::tools::Capture::Both);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string colour = CentreOf(out / "frame_000030.png", 16, 9);
    if (colour.empty()) GTEST_SKIP() << "no ImageMagick to read the picture back";
    EXPECT_EQ(colour, c.red30) << c.options;
  }
}
