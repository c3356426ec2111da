// fxtool pack and play end to end, on the X display the test run provides:
// the player's window, what the project draws in it, and Escape.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/carried_project.h"
#include "app/player.h"
#include "platform/gfx/shader_store.h"
#include "testing/stream_builder.h"
#include "tools/process.h"
#include "x11_session.h"

namespace fx {
namespace {

namespace fs = std::filesystem;
using testing::Clock;

constexpr uint32_t kOrange = 0xff8000, kBlue = 0x0000ff;

class PlayerToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display) GTEST_SKIP() << "no X display";
    dir = fs::temp_directory_path() / ("player_tools_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "empty");
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path WriteProject(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Waits for the player's window and for its centre to show the colour;
  // returns the window and leaves the last colour seen in centre.
  Window AwaitColour(uint32_t colour, uint32_t& centre) {
    Window window = 0;
    centre = 0xffffffff;
    for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end && centre != colour;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!window) window = display.FindWindowNow("fx");
      XWindowAttributes a;
      if (!window || !XGetWindowAttributes(display.get(), window, &a)) continue;
      if (XImage* image = XGetImage(display.get(), window, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap)) {
        centre = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffff;
        XDestroyImage(image);
      }
    }
    return window;
  }

  // Presses Escape until the process ends (a press can land before the player
  // reads its input, as a user would find); returns its exit status.
  int EscapeUntilExit(Window window, testing::ChildProcess& process) {
    int code = -1;
    for (int attempt = 0; attempt < 20 && code < 0; ++attempt) {
      display.PressKey(window, XK_Escape);
      code = process.Wait(0.5);
    }
    return code;
  }

  testing::XDisplay display;
  fs::path dir;
};

// An A-4 (440 Hz) sine held for the whole run, on an orange screen.
std::vector<uint8_t> ToneProject() {
  StreamBuilder b;
  b.Add("ProjectStart").Add("FrameStart");
  b.Add("Tempo", {{"tempo", 120}}).Add("Track", {{"volume", 255}});
  b.Add("Pattern", {{"start", 0}, {"rows", 1}, {"repeats", 1000}, {"speed", 1}}).Add("NoteRow", {{"note", 58}});
  b.Add("Oscillator", {{"volume", 255}, {"waveform", 0}}).Add("MasterMix");
  b.Add("Clear", {{"colour", 1}, {"red", 255}, {"green", 128}, {"blue", 0}, {"alpha", 255}}).Add("FrameEnd");
  return b.Bytes();
}

// fxtool alone, copied into a folder of its own and run with nothing on its
// PATH (no compiler, no build tree), packs a project into a player.
tools::ProcessRun PackAlone(const fs::path& dir, const fs::path& project, const fs::path& player) {
  fs::create_directories(dir / "tool");
  fs::create_directories(dir / "nothing");
  fs::copy_file(FXTOOL_PATH, dir / "tool/fxtool", fs::copy_options::overwrite_existing);
  tools::ProcessOptions options;
  options.folder = (dir / "tool").string();
  options.environment = {{"PATH", (dir / "nothing").string()}};
  return tools::RunProcess({(dir / "tool/fxtool").string(), "pack", project.string(), "-o", player.string()},
                           tools::Capture::Both, options);
}

// The largest project there is: 25,000,000 bytes, the last its end marker,
// filled out after the frame with commands nothing reads. It checks, packs, and
// its packed player plays it.
TEST_F(PlayerToolsTest, TheLargestProjectChecksPacksAndPlays) {
  std::vector<uint8_t> bytes = ToneProject();
  ASSERT_EQ(bytes.back(), 0);
  bytes.pop_back();
  // TimeSpan commands (18 bytes), then Return (9) and MaterialUse (10) commands
  // for the last 72 to 89 bytes: 9 a + 10 b makes every length from 72 on.
  const size_t room = static_cast<size_t>(kProjectBufferSize) - 1 - bytes.size();
  const size_t spans = (room - 72) / 18;
  size_t rest = room - spans * 18, uses = 0;
  while ((rest - 10 * uses) % 9 != 0) ++uses;
  std::vector<uint8_t> timeSpan(18, 0), materialUse(10, 0), ret(9, 0);
  timeSpan[0] = 19, materialUse[0] = 42, ret[0] = 5;
  bytes.reserve(static_cast<size_t>(kProjectBufferSize));
  for (size_t i = 0; i < spans; ++i) bytes.insert(bytes.end(), timeSpan.begin(), timeSpan.end());
  for (size_t i = 0; i < uses; ++i) bytes.insert(bytes.end(), materialUse.begin(), materialUse.end());
  for (size_t i = 0; i < (rest - 10 * uses) / 9; ++i) bytes.insert(bytes.end(), ret.begin(), ret.end());
  bytes.push_back(0);
  ASSERT_EQ(static_cast<int64_t>(bytes.size()), kProjectBufferSize);
  const fs::path project = WriteProject("largest.fxp", bytes);

  const tools::ProcessRun check = tools::RunProcess({FXTOOL_PATH, "check", project.string()}, tools::Capture::Both);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("valid project, 25000000 bytes"), std::string::npos) << check.output;
  const tools::ProcessRun pack = PackAlone(dir, project, dir / "largest");
  ASSERT_EQ(pack.status, 0) << pack.output;
  testing::ChildProcess player({(dir / "largest").string()}, dir / "empty", {{"SDL_AUDIODRIVER", "dummy"}});
  uint32_t centre = 0;
  const Window window = AwaitColour(kOrange, centre);
  ASSERT_NE(window, 0u) << "the player refused the project";
  EXPECT_EQ(centre, kOrange);
  EXPECT_EQ(EscapeUntilExit(window, player), 0);
}

TEST_F(PlayerToolsTest, APackedPlayerPlaysItsProjectFromAnEmptyFolderWithoutItsFile) {
  const fs::path project = WriteProject("orange.fxp", ToneProject());
  const tools::ProcessRun pack = PackAlone(dir, project, dir / "orange");
  ASSERT_EQ(pack.status, 0) << pack.output;
  fs::remove(project);

  const fs::path sound = dir / "sound.raw";
  // A sound server of the test's own with a null sink, as on a desktop: what
  // the player plays is recorded from the sink's monitor into a file.
  fs::create_directories(dir / "pulse");
  const std::string server = "unix:" + (dir / "pulse/native").string();
  const std::vector<std::pair<std::string, std::string>> home = {{"HOME", (dir / "pulse").string()},
                                                                 {"XDG_RUNTIME_DIR", (dir / "pulse").string()}};
  testing::ChildProcess pulse({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                               "--load=module-native-protocol-unix auth-anonymous=1 socket=" + (dir / "pulse/native").string(),
                               "--load=module-null-sink sink_name=fx_null rate=44100"},
                              dir / "pulse", home);
  for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end && !fs::exists(dir / "pulse/native");)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(dir / "pulse/native")) << "no sound server: " << pulse.Stderr();
  testing::ChildProcess recorder({"parec", "--server=" + server, "-d", "fx_null.monitor", "--raw", "--format=s16le",
                                  "--rate=44100", "--channels=2", "--latency-msec=20", sound.string()},
                                 dir / "pulse", home);
  // The recorder runs at the sink's pace: so many bytes are so much time heard.
  auto recorded = [&] { return fs::exists(sound) ? fs::file_size(sound) : 0; };
  auto awaitRecorded = [&](uintmax_t bytes) {
    for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end && recorded() < bytes;)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  awaitRecorded(4410 * 4);  // the recording has begun (a tenth of a second)
  ASSERT_GT(recorded(), 0u) << "parec: " << recorder.Stderr();
  testing::ChildProcess player({(dir / "orange").string()}, dir / "empty", {{"PULSE_SERVER", server}});
  uint32_t centre = 0;
  const Window window = AwaitColour(kOrange, centre);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(centre, kOrange);
  awaitRecorded(recorded() + 44100 * 4);  // let a second of sound play
  EXPECT_EQ(EscapeUntilExit(window, player), 0);
  EXPECT_TRUE(fs::is_empty(dir / "empty"));
  awaitRecorded(recorded() + 4410 * 4);  // what the server held when the player ended
  kill(recorder.Pid(), SIGINT);
  recorder.Wait(5);

  // What the player played: 16-bit stereo at 44,100 Hz, the sine's pitch.
  // The recording holds the sink's silence before and after the player:
  // count only what sounds.
  std::ifstream in(sound, std::ios::binary);
  std::vector<int16_t> samples(fs::file_size(sound) / 2);
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
  // The pitch from the spacing of upward zero crossings within sounding stretches
  // (interpolated between samples), so that the silences between stretches do
  // not count.
  std::vector<double> periods;
  double last = -1;
  int sounding = 0;
  for (size_t i = 2; i < samples.size(); i += 2) {
    const int16_t a = samples[i - 2], b = samples[i];
    sounding += b != 0;
    if (a == 0 || b == 0) {
      last = -1;  // a stretch of silence breaks the chain of crossings
      continue;
    }
    if (a < 0 && b > 0) {
      const double at = (i - 2) / 2.0 + static_cast<double>(-a) / (b - a);
      if (last >= 0) periods.push_back(at - last);
      last = at;
    }
  }
  ASSERT_GT(sounding, 1000) << "less than 1,000 sounding frames of " << samples.size() / 2;
  ASSERT_GT(periods.size(), 5u);
  std::sort(periods.begin(), periods.end());
  EXPECT_NEAR(44100.0 / periods[periods.size() / 2], 440.0, 2.0);
}

// A packed player whose trailer is damaged refuses to play, with a message
// that says so, and exits as for an invalid project; so does the stub itself,
// which carries no project.
TEST_F(PlayerToolsTest, APackedPlayerWithADamagedTrailerIsRefusedWithAMessage) {
  const fs::path project = WriteProject("orange.fxp", ToneProject());
  const fs::path good = dir / "orange";
  const tools::ProcessRun pack = PackAlone(dir, project, good);
  ASSERT_EQ(pack.status, 0) << pack.output;
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), kTrailerFooterBytes);
  const size_t footer = bytes.size() - kTrailerFooterBytes;
  std::string flipped = bytes, oversized = bytes;
  flipped[footer - 5] ^= 0x40;        // a byte of the stored shaders
  oversized[footer + 15] = '\x7f';    // the project size's highest byte
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"flipped", flipped, "The project cannot be played: its project does not match the checksum of its trailer"},
      {"oversized", oversized, "The project cannot be played: its trailer gives a project of "},
      {"stub", "", "This player carries no project"},
  };
  for (const auto& c : cases) {
    const fs::path player = dir / c.name;
    if (c.bytes.empty())
      fs::copy_file(FX_PLAYER_STUB, player);
    else
      std::ofstream(player, std::ios::binary) << c.bytes;
    fs::permissions(player, fs::perms::owner_all);
    testing::ChildProcess fx({player.string()}, dir / "empty", {{"SDL_AUDIODRIVER", "dummy"}});
    bool box = false;
    const int code = testing::AnswerRefusal(display, fx, box);
    EXPECT_EQ(code, kExitInvalidProject) << c.name << ": " << fx.Stderr();
    EXPECT_NE(fx.Stderr().find(std::string("project error: ") + c.message), std::string::npos)
        << c.name << ": " << fx.Stderr();
  }
}

// A player whose stored shaders are damaged, or belong to other texts than
// its project's, refuses the project with a message, as an invalid project.
TEST_F(PlayerToolsTest, APackedPlayerWhoseStoredShadersDoNotMatchItsShadersIsRefused) {
  StreamBuilder b;
  b.Add("ProjectStart").Add("FrameStart");
  b.Add("Clear", {{"colour", 1}, {"red", 255}, {"green", 128}, {"alpha", 255}}).Add("FrameEnd");
  b.Add("Block", {{"name", "sLib"}});
  b.Add("ShaderDef", {{"name", "quad"},
                      {"source", "float4 VS(uint i : SV_VertexID) : SV_Position { return float4(0, 0, 0, 1); }\n"
                                 "float4 PS() : SV_Target { return 1; }\n"}});
  b.Add("Return");
  const std::vector<uint8_t> project = b.Bytes();
  const fs::path good = dir / "good";
  ASSERT_EQ(PackAlone(dir, WriteProject("quad.fxp", project), good).status, 0);
  {
    testing::ChildProcess fx({good.string()}, dir / "empty", {{"SDL_AUDIODRIVER", "dummy"}});
    uint32_t centre = 0;
    const Window window = AwaitColour(kOrange, centre);
    ASSERT_NE(window, 0u) << fx.Stderr();
    EXPECT_EQ(EscapeUntilExit(window, fx), 0);
  }

  using namespace platform::gfx;
  ShaderCode code;
  code.stage = ShaderStage::Vertex;
  const StoredShader other[] = {{StoredShaderKey("  another text", ShaderStage::Vertex), code}};
  std::vector<uint8_t> bent = WriteShaderStore(other);
  bent[bent.size() / 2] ^= 1;
  const struct {
    const char* name;
    std::vector<uint8_t> shaders;  // the stored frame
    const char* message;
  } cases[] = {
      {"other", CompressProject(WriteShaderStore(other)), "its stored shaders do not match its shaders (shader 0, vertex stage)"},
      {"bent", CompressProject(bent), "its stored shaders do not match their checksum"},
      {"garbage", {1, 2, 3, 4}, "its stored shaders are damaged"},
  };
  std::ifstream in(FX_PLAYER_STUB, std::ios::binary);
  const std::vector<uint8_t> stub{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = stub;
    const std::vector<uint8_t> trailer = ProjectTrailer(CompressProject(project), c.shaders);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    const fs::path player = WriteProject(c.name, bytes);
    fs::permissions(player, fs::perms::owner_all);
    testing::ChildProcess fx({player.string()}, dir / "empty", {{"SDL_AUDIODRIVER", "dummy"}});
    bool box = false;
    EXPECT_EQ(testing::AnswerRefusal(display, fx, box), kExitInvalidProject) << c.name << ": " << fx.Stderr();
    EXPECT_NE(fx.Stderr().find(std::string("project error: The project cannot be played: ") + c.message),
              std::string::npos)
        << c.name << ": " << fx.Stderr();
  }
}

// A packed player whose shader the compiler crashes on (tests/tools/fixtures)
// refuses its project as an invalid one, with the message on standard error
// (the process ends inside the compiler: no message box).
TEST_F(PlayerToolsTest, APlayerWhoseShaderCrashesTheCompilerExitsAsForAnInvalidProject) {
  fs::copy_file(FX_SOURCE_DIR "/tests/tools/fixtures/compiler_crash.hlsl", dir / "crash.hlsl");
  std::ofstream(dir / "crash.fxs") << "ProjectStart\nFrameStart\n  Clear colour=1 red=255 green=128 alpha=255\n"
                                      "FrameEnd\nBlock sLib\n  ShaderDef crash source=@crash.hlsl\n  Return\n";
  const tools::ProcessRun pack = PackAlone(dir, dir / "crash.fxs", dir / "crash");
  ASSERT_EQ(pack.status, 0) << pack.output;
  testing::ChildProcess fx({(dir / "crash").string()}, dir / "empty", {{"SDL_AUDIODRIVER", "dummy"}});
  EXPECT_EQ(fx.Wait(30), kExitInvalidProject) << fx.Stderr();
  EXPECT_NE(fx.Stderr().find("project error: The project cannot be played: the shader compiler crashed on one of "
                             "its shaders (signal 11)\n"),
            std::string::npos)
      << fx.Stderr();
}

// A call whose block clears to orange only from frame 6000 on: the screen is
// blue before it. --start puts the player's position there from the first frame.
TEST_F(PlayerToolsTest, PlayOpensAWindowOfTheGivenSizeAndStartsAtTheStartFrame) {
  StreamBuilder b;
  b.Add("ProjectStart").Add("FrameStart");
  b.Add("Clear", {{"colour", 1}, {"blue", 255}, {"alpha", 255}});
  b.Add("Call", {{"block", 0}, {"windowOn", 1}, {"windowStart", 6000}, {"windowLength", 20000}}).Add("FrameEnd");
  b.Add("Block", {{"name", "late"}});
  b.Add("Clear", {{"colour", 1}, {"red", 255}, {"green", 128}, {"alpha", 255}}).Add("Return");
  const fs::path project = WriteProject("late.fxp", b.Bytes());
  struct Case {
    std::vector<std::string> options;
    int width, height;
    uint32_t colour;
  };
  const Case cases[] = {
      {{"--size", "320x200", "--start", "6000"}, 320, 200, kOrange},
      {{"--windowed", "--no-vsync"}, 1280, 720, kBlue},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {FXTOOL_PATH, "play", project.string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    testing::ChildProcess play(arguments, dir, {{"SDL_AUDIODRIVER", "dummy"}});
    uint32_t centre = 0;
    const Window window = AwaitColour(c.colour, centre);
    ASSERT_NE(window, 0u) << c.options[0];
    XWindowAttributes a;
    XGetWindowAttributes(display.get(), window, &a);
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);
    EXPECT_EQ(centre, c.colour) << c.options[0];
    EXPECT_EQ(EscapeUntilExit(window, play), 0);
  }
}

// A shader that does not compile is told once, at its file and line, and the
// project plays on: the screen still turns orange, Escape still ends it.
TEST_F(PlayerToolsTest, PlayReportsAShaderThatDoesNotCompileAndPlaysOn) {
  std::ofstream(dir / "bad.hlsl") << "float4 VS(uint id : SV_VertexID) : SV_Position { return nothing; }\r\n"
                                     "float4 PS() : SV_Target0 { return 1; }\r\n";
  std::ofstream(dir / "show.fxs") << "ProjectStart\nFrameStart\n"
                                     "  Clear colour=1 red=255 green=128 alpha=255\n"
                                     "  DrawPass bad gridWidth=1 gridHeight=1\nFrameEnd\n"
                                     "Block sLib\n  ShaderDef bad source=@bad.hlsl\n  Return\n";
  testing::ChildProcess play({FXTOOL_PATH, "play", (dir / "show.fxs").string(), "--size", "64x64"}, dir,
                             {{"SDL_AUDIODRIVER", "dummy"}});
  uint32_t centre = 0;
  const Window window = AwaitColour(kOrange, centre);
  ASSERT_NE(window, 0u) << play.Stderr();
  EXPECT_EQ(centre, kOrange);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // more frames compile it again
  EXPECT_EQ(EscapeUntilExit(window, play), 0);
  const std::string err = play.Stderr();
  const std::string message = (dir / "bad.hlsl").string() + ":1:57: error: 'nothing' : unknown variable\n";
  const size_t first = err.find(message);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(message, first + 1), std::string::npos) << err;
  EXPECT_NE(err.find("shader 0 \"bad\" does not compile (vertex stage VS):"), std::string::npos) << err;
}

// Without pictures the frames still run at the display's pace and the sound
// plays; the summary says how many frames ran and whether the sound kept up.
TEST_F(PlayerToolsTest, PlayWithoutPicturesRunsTheFramesAndReportsThem) {
  StreamBuilder b;
  b.Add("ProjectStart").Add("FrameStart").Add("Clear", {{"colour", 1}, {"blue", 255}, {"alpha", 255}}).Add("FrameEnd");
  const struct {
    std::vector<uint8_t> project;
    const char* sound;
  } cases[] = {
      {b.Bytes(), "the project wrote no sound"},
      {ToneProject(), "no real sound device was used (SDL's dummy audio driver), so late audio blocks were not "
                      "measured"},
  };
  for (const auto& c : cases) {
    const fs::path project = WriteProject("project.fxp", c.project);
    testing::ChildProcess play({FXTOOL_PATH, "play", project.string(), "--size", "64x64", "--no-pictures"}, dir,
                               {{"SDL_AUDIODRIVER", "dummy"}});
    Window window = 0;
    for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end && !window;)
      std::this_thread::sleep_for(std::chrono::milliseconds(50)), window = display.FindWindowNow("fx");
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(EscapeUntilExit(window, play), 0);
    const std::string report = play.Stderr();
    long long frames = 0;
    double seconds = 0, rate = 0;
    const size_t at = report.find("fxtool play: ");
    ASSERT_NE(at, std::string::npos) << report;
    ASSERT_EQ(std::sscanf(report.c_str() + at, "fxtool play: %lld frames in %lf s (%lf per second", &frames,
                          &seconds, &rate),
              3)
        << report;
    EXPECT_GT(seconds, 1.0);
    // Paced by the frame clock: never faster than 60 per second; slower only by
    // the frames a loaded machine makes the loop miss.
    EXPECT_LE(rate, 63.0) << report;
    EXPECT_GT(rate, 20.0) << report;
    EXPECT_GT(frames, 20) << report;
    EXPECT_NE(report.find(c.sound), std::string::npos) << report;
    EXPECT_EQ(report.find("late audio blocks of"), std::string::npos) << report;
  }
}

// Without a display, or with one that cannot be reached, no player plays
// unseen: a packed player, fxtool play and fxtool live say that no window can
// be opened and exit 1 at once.
TEST(NoScreen, PackedPlayersPlayAndLiveSayNoWindowAndExitOne) {
  const fs::path dir = fs::temp_directory_path() / ("no_screen_test_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<uint8_t> bytes = ToneProject();
  std::ofstream(dir / "tone.fxp", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(dir / "tone.fxs") << "ProjectStart\nFrameStart\n  Clear colour=1 red=255 alpha=255\nFrameEnd\n";
  ASSERT_EQ(tools::RunProcess({FXTOOL_PATH, "pack", (dir / "tone.fxp").string(), "-o", (dir / "tone").string()},
                              tools::Capture::Both)
                .status,
            0);
  struct Case {
    std::vector<std::string> command;
    std::string message;
  };
  const Case cases[] = {
      {{(dir / "tone").string()}, "fx: no window can be opened: "},
      {{FXTOOL_PATH, "play", (dir / "tone.fxp").string()}, "fxtool play: no window can be opened: "},
      {{FXTOOL_PATH, "play", (dir / "tone.fxp").string(), "--windowed"}, "fxtool play: no window can be opened: "},
      {{FXTOOL_PATH, "live", (dir / "tone.fxs").string()}, "fxtool live: no window can be opened: "},
  };
  for (const Case& c : cases) {
    for (const char* display : {"", ":4999"}) {
      testing::ChildProcess player(c.command, dir,
                                   {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"SDL_AUDIODRIVER", "dummy"}});
      const int code = player.Wait(30);
      EXPECT_EQ(code, kExitNoWindow) << c.command[0] << " with DISPLAY=" << display << ": " << player.Stderr();
      const std::string err = player.Stderr();
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
      EXPECT_NE(err.find(*display ? std::string("the display ") + display + " cannot be reached"
                                  : std::string("no display to open it on")),
                std::string::npos)
          << err;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fx
