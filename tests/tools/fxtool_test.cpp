// fxtool run as a program: files in and out, help, and one-line failures.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
