// fxtool live end to end, in this process: a window on the X display the test
// run provides, real key presses through XTest, real file writes, pictures read
// back from the device and from the window, sound compared with an offline run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <vector>

#include "test_files.h"
#include "app/offline.h"
#include "gpu/shader_cache.h"
#include "platform/clock.h"
#include "tools/fxs/assembler.h"
#include "tools/live_overlay.h"
#include "tools/live_session.h"
#include "x11_session.h"

namespace fx::tools {
namespace {

namespace fs = std::filesystem;
using fx::testing::XDisplay;

// A kick on every beat at tempo 120 (a bar is 120 frames) and a screen filled
// by one shader over a clear.
constexpr const char* kShow = R"(ProjectStart
FrameStart
  Tempo 120
    Track kick volume=200
      Pattern start=0 rows=4 repeats=64 speed=1
        C-2 gap=40
        ---
        C-2 gap=40
        ===
      Oscillator volume=220
        Envelope value=255 slot=1
          EnvelopePoint time=2000 value=0
    MasterMix
  SongEnd
  Call SCENE
FrameEnd

Block Shaders
  ShaderDef fill source=@shaders/fill.hlsl
  ShaderDef other source=@shaders/other.hlsl
  Return

Block SCENE
  TargetDef glow sizeCode=8
  ScreenSelect
  Clear colour=1 depth=1 blue=255 alpha=255
  DrawPass fill gridWidth=1 gridHeight=1
  Return
)";

std::string Fill(const char* colour) {
  return std::string(
             "static const float2 kCorners[6] = {float2(-1, -1), float2(3, -1), float2(-1, 3),\n"
             "                                   float2(-1, -1), float2(-1, 3), float2(3, -1)};\n"
             "float4 VS(uint id : SV_VertexID) : SV_Position { return float4(kCorners[id % 6], 0.5, 1); }\n"
             "float4 PS() : SV_Target { return float4(") +
         colour + "); }\n";
}

using fx::testfiles::Write;
// The way many editors save: a new file renamed over the old one.
void WriteByRename(const fs::path& path, const std::string& text) {
  Write(path.string() + ".new", text);
  fs::rename(path.string() + ".new", path);
}

using Pixel = std::array<uint8_t, 4>;

// The picture's bytes as they are: the tests check what reaches the writer (PNG
// writing is fxtool's, tested with render).
bool SaveRaw(const std::string& path, const uint8_t* rgba, int width, int height, std::string&) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(rgba), int64_t{width} * height * 4);
  return true;
}

class LiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display) GTEST_SKIP() << "no X display";
    dir = fs::temp_directory_path() / ("live_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    // Nothing of the tests' shaders is kept beyond them.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    Write(dir / "show.fxs", kShow);
    Write(dir / "shaders/fill.hlsl", Fill("1, 0, 0, 1"));
    Write(dir / "shaders/other.hlsl", Fill("0, 0, 0, 1"));
  }
  void TearDown() override {
    session.reset();
    fs::remove_all(dir);
  }

  void Open(float scale = 1.0f) {
    LiveOptions o;
    o.fxsPath = (dir / "show.fxs").string();
    o.width = 320, o.height = 180;
    o.scale = scale;
    o.vsync = false;
    o.audioDevice = false;
    o.ticks = &ticks;
    o.quiet = true;
    o.savePng = SaveRaw;
    std::string error;
    session = LiveSession::Open(o, error);
    ASSERT_NE(session, nullptr) << error;
    window = display.FindWindow("fxtool live", 10);
    ASSERT_NE(window, 0u);
  }

  // One refresh of a perfect 60 Hz display, as the offline player does it: the
  // clock moves to the next vertical blank and the loop turns once.
  void Refresh() {
    ++vblank;
    ticks.Set(std::max(ticks.Now(), vblank * kOfflineTicksPerFrame));
    ASSERT_TRUE(session->Turn());
  }
  // Refreshes until the condition holds, for at most this long on the wall clock.
  template <typename Condition>
  bool RefreshUntil(Condition done, double seconds = 10.0) {
    const auto end = fx::testing::Clock::now() + std::chrono::duration<double>(seconds);
    while (fx::testing::Clock::now() < end) {
      Refresh();
      if (done()) return true;
    }
    return false;
  }
  void Press(KeySym key) {
    display.PressKey(window, key);
    // The key reaches the window's queue; a few turns take it.
    for (int i = 0; i < 3; ++i) Refresh();
  }
  Pixel Centre() {
    platform::gfx::GraphicsDevice& device = *session->engine().gpu.render.device;
    const int w = device.ScreenWidth(), h = device.ScreenHeight();
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    device.ReadTexture(device.BackBuffer(), 0, 0, platform::gfx::ReadType::UInt8, rgba.data(), rgba.size());
    const size_t at = (static_cast<size_t>(h / 2) * w + w / 2) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
  }
  // A pixel of what the window shows, overlay included: red, green, blue.
  Pixel Shown(int x, int y) {
    XImage* image = XGetImage(display.get(), window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p), 255};
  }
  int64_t Compilations() { return session->player().Shaders().Compilations(); }

  XDisplay display;
  fs::path dir;
  platform::ManualTickSource ticks{kOfflineTicksPerSecond, 1};
  int64_t vblank = 0;
  std::unique_ptr<LiveSession> session;
  Window window = 0;
};

constexpr Pixel kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kWhite = {255, 255, 255, 255};

TEST_F(LiveTest, SavesSwapInWithOnlyTheChangedShaderCompiledAndErrorsKeepTheLastVersion) {
  Open(0.5f);
  // --scale: the project renders at half the window's size and fills the window.
  EXPECT_EQ(session->engine().gpu.screenWidth, 160);
  EXPECT_EQ(session->engine().gpu.screenHeight, 90);
  ASSERT_TRUE(RefreshUntil([&] { return session->player().Frame() >= 10; }));
  EXPECT_EQ(Centre(), kRed);
  // Tab hides the overlay; with it hidden the window shows the picture alone, scaled up.
  Press(XK_Tab);
  ASSERT_FALSE(session->OverlayShown());
  Refresh();
  for (auto [x, y] : {std::pair{2, 2}, {160, 90}, {317, 177}}) EXPECT_EQ(Shown(x, y), kRed) << x << "," << y;
  const platform::gfx::TextureId glow = session->engine().gpu.targets[0].colourTexture;
  const int64_t compiled = Compilations();

  // A new colour, saved by rename: the new picture, one compilation, the target kept.
  WriteByRename(dir / "shaders/fill.hlsl", Fill("0, 1, 0, 1"));
  const auto saved = fx::testing::Clock::now();
  ASSERT_TRUE(RefreshUntil([&] { return Centre() == kGreen; }, 5.0));
  const double ms = std::chrono::duration<double, std::milli>(fx::testing::Clock::now() - saved).count();
  std::printf("save to picture: %.0f ms\n", ms);
  EXPECT_EQ(Compilations(), compiled + 1);
  EXPECT_EQ(session->engine().gpu.targets[0].colourTexture, glow);
  EXPECT_TRUE(session->Errors().empty());

  // A change of the text alone compiles nothing.
  std::string text = kShow;
  text.replace(text.find("blue=255"), 8, "red=255 green=255 blue=255");
  text.erase(text.find("  DrawPass fill"), std::string_view("  DrawPass fill gridWidth=1 gridHeight=1\n").size());
  Write(dir / "show.fxs", text);
  ASSERT_TRUE(RefreshUntil([&] { return Centre() == kWhite; }, 5.0));
  EXPECT_EQ(Compilations(), compiled + 1);
  Write(dir / "show.fxs", kShow);
  ASSERT_TRUE(RefreshUntil([&] { return Centre() == kGreen; }, 5.0));
  EXPECT_EQ(Compilations(), compiled + 1);  // the version before, from the cache

  // Broken HLSL: the last picture stays, the error names the file and the line,
  // on screen too (the error box covers the top of the window).
  const int64_t reloads = session->Reloads();
  Write(dir / "shaders/fill.hlsl", Fill("0, 0, 1, 1") + "float4 Broken() { return undefinedThing; }\n");
  ASSERT_TRUE(RefreshUntil([&] { return session->Reloads() > reloads; }, 5.0));
  for (int i = 0; i < 10; ++i) Refresh();
  ASSERT_FALSE(session->Errors().empty());
  const std::string fill = (dir / "shaders/fill.hlsl").string();
  EXPECT_EQ(session->Errors()[0].rfind(fill + ":5:", 0), 0u) << session->Errors()[0];
  EXPECT_NE(session->Errors()[0].find("undefinedThing"), std::string::npos) << session->Errors()[0];
  EXPECT_EQ(session->Errors()[0].rfind(fill + ":5:26: ", 0), 0u) << session->Errors()[0];
  EXPECT_EQ(Centre(), kGreen);
  EXPECT_NE(Shown(20, 12), kGreen);
  EXPECT_EQ(Shown(160, 176), kGreen);

  // HLSL the compiler crashes on (translated in a child process): the session
  // goes on with the last picture, the error at the ShaderDef in the text and
  // what the compiler finds wrong at its line.
  const int64_t beforeCrash = session->Reloads();
  fs::copy_file(FX_SOURCE_DIR "/tests/tools/fixtures/compiler_crash.hlsl", dir / "shaders/fill.hlsl",
                fs::copy_options::overwrite_existing);
  ASSERT_TRUE(RefreshUntil([&] { return session->Reloads() > beforeCrash; }, 5.0));
  for (int i = 0; i < 10; ++i) Refresh();
  ASSERT_EQ(session->Errors().size(), 2u);
  EXPECT_EQ(session->Errors()[0].rfind((dir / "show.fxs").string() + ":19:25: ", 0), 0u) << session->Errors()[0];
  EXPECT_NE(session->Errors()[0].find("error: the shader compiler crashed on this shader (vertex stage VS"),
            std::string::npos) << session->Errors()[0];
  EXPECT_EQ(session->Errors()[1], fill + ":7:12: error: 'VS' : function already has a body");
  EXPECT_EQ(Centre(), kGreen);

  // The fix brings the new picture and clears the errors.
  Write(dir / "shaders/fill.hlsl", Fill("1, 1, 0, 1"));
  ASSERT_TRUE(RefreshUntil([&] { return Centre() == Pixel{255, 255, 0, 255}; }, 5.0));
  EXPECT_TRUE(session->Errors().empty());
  // A changed target declaration makes a new target.
  text = kShow;
  text.replace(text.find("sizeCode=8"), 10, "sizeCode=9");
  Write(dir / "show.fxs", text);
  ASSERT_TRUE(RefreshUntil([&] { return session->engine().gpu.targets[0].width == 40.0f; }, 5.0));
  EXPECT_NE(session->engine().gpu.targets[0].colourTexture, glow);
}

// What a save leaves is not always a project: an empty file (an editor that
// empties it before writing) or a FIFO. Neither replaces the version that
// plays nor holds the session, and a broken save after them keeps that version.
TEST_F(LiveTest, AnEmptySaveOrAFifoNeverReplacesTheVersionThatPlays) {
  Open();
  ASSERT_TRUE(RefreshUntil([&] { return session->player().Frame() >= 10; }));
  ASSERT_EQ(Centre(), kRed);
  const fs::path text = dir / "show.fxs";
  struct Case {
    const char* what;
    std::function<void()> save;
    const char* error;
  };
  const Case cases[] = {
      {"an empty save", [&] { Write(text, ""); }, "the project is empty"},
      {"a save of comments", [&] { Write(text, "# later\n"); }, "the project is empty"},
      {"a FIFO", [&] { fs::remove(text); ASSERT_EQ(mkfifo(text.c_str(), 0644), 0); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    const int64_t reloads = session->Reloads();
    c.save();
    ASSERT_TRUE(RefreshUntil([&] { return session->Reloads() > reloads; }, 5.0)) << c.what;
    for (int i = 0; i < 10; ++i) Refresh();
    ASSERT_FALSE(session->Errors().empty()) << c.what;
    EXPECT_NE(session->Errors()[0].find(c.error), std::string::npos) << c.what << ": " << session->Errors()[0];
    EXPECT_EQ(Centre(), kRed) << c.what;
    // The next save is broken: the version that played before keeps playing.
    const int64_t broken = session->Reloads();
    fs::remove(text);
    Write(text, "Bogus\n");
    ASSERT_TRUE(RefreshUntil([&] { return session->Reloads() > broken; }, 5.0)) << c.what;
    for (int i = 0; i < 10; ++i) Refresh();
    EXPECT_EQ(Centre(), kRed) << c.what;
    // A good save again plays.
    Write(text, kShow);
    ASSERT_TRUE(RefreshUntil([&] { return session->Errors().empty(); }, 5.0)) << c.what;
    EXPECT_EQ(Centre(), kRed) << c.what;
  }
}

// A shape drawn once, by the set-up before the first frame, into a target the
// screen then reads: a restart skips the pictures of part of its first frame
// step, never the set-up that draws the shape.
TEST_F(LiveTest, ShapesDrawnOnceShowAfterEveryRestart) {
  std::string text = kShow;
  text.replace(text.find("FrameStart"), 10, "  Call Bake\nFrameStart");
  text += "\nBlock Bake\n  DepthMode 0\n  TargetSelect glow\n  DrawPass fill gridWidth=1 gridHeight=1\n  Return\n";
  text.replace(text.find("ShaderDef other"), 15, "ShaderDef read source=@shaders/read.hlsl\n  ShaderDef other");
  text.replace(text.find("  DrawPass fill gridWidth=1 gridHeight=1\n  Return"), 41,
               "  DrawPass read gridWidth=1 gridHeight=1\n    TextureBind 0 target=glow\n");
  Write(dir / "show.fxs", text);
  Write(dir / "shaders/read.hlsl",
        "Texture2D shape : register(t0);\n"
        "static const float2 kCorners[6] = {float2(-1, -1), float2(3, -1), float2(-1, 3),\n"
        "                                   float2(-1, -1), float2(-1, 3), float2(3, -1)};\n"
        "float4 VS(uint id : SV_VertexID) : SV_Position { return float4(kCorners[id % 6], 0.5, 1); }\n"
        "float4 PS() : SV_Target { return shape.Load(int3(0, 0, 0)); }\n");
  Open();
  Refresh();
  EXPECT_EQ(Centre(), kRed);
  // A new declaration makes a new, empty target; the restart draws the shape into it.
  const platform::gfx::TextureId first = session->engine().gpu.targets[0].colourTexture;
  text.replace(text.find("sizeCode=8"), 10, "sizeCode=9");
  Write(dir / "show.fxs", text);
  ASSERT_TRUE(RefreshUntil([&] { return session->engine().gpu.targets[0].colourTexture != first; }, 5.0));
  EXPECT_EQ(Centre(), kRed);
  // So does a jump.
  Press(XK_Right);
  EXPECT_EQ(Centre(), kRed);
}

TEST_F(LiveTest, KeysPauseSeekAndLoop) {
  Open();
  ASSERT_TRUE(RefreshUntil([&] { return session->player().Frame() >= 30; }));
  EXPECT_EQ(session->Song().framesPerBar, 120.0);

  // Space: the position stands still for a second of the clock, then goes on.
  Press(XK_space);
  ASSERT_TRUE(session->player().Paused());
  const int32_t paused = session->player().Frame();
  const Pixel before = Centre();
  for (int i = 0; i < 60; ++i) Refresh();
  EXPECT_EQ(session->player().Frame(), paused);
  EXPECT_EQ(Centre(), before);

  // Right and Left: one bar at the tempo; Page Down eight; Home the start.
  Press(XK_Right);
  EXPECT_EQ(session->player().Frame(), paused + 120);
  Press(XK_Left);
  EXPECT_EQ(session->player().Frame(), paused);
  Press(XK_Next);
  EXPECT_EQ(session->player().Frame(), paused + 960);
  Press(XK_Home);
  EXPECT_EQ(session->player().Frame(), 0);

  Press(XK_space);
  ASSERT_FALSE(session->player().Paused());
  ASSERT_TRUE(RefreshUntil([&] { return session->player().Frame() >= 10; }));

  // [ and ] in bar 0, L: playing on past the bar's end replays it.
  Press(XK_bracketleft);
  Press(XK_bracketright);
  Press(XK_l);
  ASSERT_TRUE(session->Looping());
  EXPECT_EQ(session->LoopStart(), 0);
  EXPECT_EQ(session->LoopEnd(), 120);
  int32_t highest = 0;
  bool wrapped = false;
  for (int i = 0; i < 300 && !wrapped; ++i) {
    const int32_t before = session->player().Frame();
    Refresh();
    highest = std::max(highest, session->player().Frame());
    wrapped = session->player().Frame() < before;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_LT(highest, 120);
  EXPECT_GE(highest, 110);
}

TEST_F(LiveTest, SoundAfterAJumpEqualsAnOfflineStartThere) {
  Open();
  ASSERT_TRUE(RefreshUntil([&] { return session->player().Frame() >= 20; }));
  Press(XK_Right);
  const int32_t start = session->player().StartFrame();
  ASSERT_GE(start, 140);
  constexpr int32_t kFrames = 90;
  ASSERT_TRUE(RefreshUntil([&] { return session->engine().timeline.audioFrame >= start + kFrames + 2; }));

  OfflinePlayer offline;
  offline.Load(session->player().Project(), start);
  offline.RenderAudio(kFrames);
  const std::span<const int16_t> expected = offline.Pcm(start, kFrames);
  const int16_t* live = session->engine().audio.pcmBuffer.get() + static_cast<int64_t>(start) * kBlockFrames * 2;
  int64_t loud = 0, differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    loud += expected[i] != 0;
    differing += expected[i] != live[i];
  }
  EXPECT_GT(loud, 1000);
  EXPECT_EQ(differing, 0);
}

// A start, a seek or a bar step onto a cut shows the new scene (the scene whose
// window starts there is called first, so at exactly the cut's frame the old
// one would be drawn last); --start takes a bar.
TEST_F(LiveTest, ASeekOntoACutShowsTheNewSceneAndStartTakesABar) {
  Write(dir / "show.fxs", R"(ProjectStart
FrameStart
  Tempo 120
    Track kick volume=200
      Pattern start=0 rows=4 repeats=64 speed=1
        C-2 gap=40
        C-2 gap=40
        C-2 gap=40
        C-2 gap=40
      Oscillator volume=220
    MasterMix
  Call Blue windowOn=1 windowStart=1:0 windowLength=1:0
  Call Red windowOn=1 windowStart=0:0 windowLength=1:0
FrameEnd
Block Blue
  ScreenSelect
  Clear colour=1 blue=255 alpha=255
  Return
Block Red
  ScreenSelect
  Clear colour=1 red=255 alpha=255
  Return
)");
  const Pixel kBlue = {0, 0, 255, 255};
  LiveOptions o;
  o.fxsPath = (dir / "show.fxs").string();
  o.width = 320, o.height = 180;
  o.vsync = false;
  o.audioDevice = false;
  o.ticks = &ticks;
  o.quiet = true;
  o.start = "1:0";
  std::string error;
  session = LiveSession::Open(o, error);
  ASSERT_NE(session, nullptr) << error;
  window = display.FindWindow("fxtool live", 10);
  ASSERT_NE(window, 0u);
  Refresh();
  EXPECT_EQ(session->player().StartFrame(), 120);
  EXPECT_EQ(Centre(), kBlue);
  // Paused in bar 0, a bar forward lands on the cut: the new scene.
  session->Seek(60);
  for (int i = 0; i < 3; ++i) Refresh();
  Press(XK_space);
  ASSERT_TRUE(session->player().Paused());
  EXPECT_EQ(Centre(), kRed);
  session->Seek(120);
  EXPECT_EQ(session->player().Frame(), 120);
  EXPECT_EQ(Centre(), kBlue);
}

// 1 mutes the first track, Shift+1 solos it; P saves the picture by its frame.
TEST_F(LiveTest, KeysMuteAndSoloTracksAndSaveThePicture) {
  Open();
  ASSERT_TRUE(RefreshUntil([&] { return session->player().Frame() >= 10; }));
  const auto loudSince = [&](int32_t frame) {
    const int16_t* pcm = session->engine().audio.pcmBuffer.get();
    int64_t loud = 0;
    for (int64_t i = int64_t{frame} * kBlockFrames * 2; i < int64_t{frame + 30} * kBlockFrames * 2; ++i) loud += pcm[i] != 0;
    return loud;
  };
  Press(XK_1);
  ASSERT_TRUE(session->Muted(0));
  int32_t from = session->player().StartFrame();
  ASSERT_TRUE(RefreshUntil([&] { return session->engine().timeline.audioFrame >= from + 32; }));
  EXPECT_EQ(loudSince(from), 0);
  Press(XK_1);
  ASSERT_FALSE(session->Muted(0));
  from = session->player().StartFrame();
  ASSERT_TRUE(RefreshUntil([&] { return session->engine().timeline.audioFrame >= from + 32; }));
  EXPECT_GT(loudSince(from), 1000);

  // P writes the picture on the screen, named by the frame it shows.
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  session->TogglePause();
  const std::string name = session->SavePicture();
  fs::current_path(here);
  char expected[32];
  std::snprintf(expected, sizeof expected, "frame_%06d.png", session->player().Frame());
  EXPECT_EQ(name, expected);
  EXPECT_GT(fs::file_size(dir / expected), 100u);
}

// Two tracks on different beats; the fields given are written on each track.
std::string TwoTracks(const std::string& kickFields, const std::string& leadFields) {
  return "ProjectStart\nFrameStart\n  Tempo 120\n"
         "    Track kick volume=200" + kickFields + "\n"
         "      Pattern start=0 rows=4 repeats=64 speed=1\n        C-2 gap=40\n        ===\n        ---\n        ===\n"
         "      Oscillator volume=220\n"
         "    Track lead volume=200" + leadFields + "\n"
         "      Pattern start=0 rows=4 repeats=64 speed=1\n        ---\n        ===\n        A-4 gap=40\n        ===\n"
         "      Oscillator volume=180\n"
         "    MasterMix\n  SongEnd\n  Call SCENE\nFrameEnd\n"
         "Block SCENE\n  ScreenSelect\n  Clear colour=1 blue=255 alpha=255\n  Return\n";
}

// A click on a track's M box in the overlay mutes it, on its S box solos it, a
// second click undoes it: the live mix from the restart is then, sample for
// sample, the mix of the text with that field written on the track.
TEST_F(LiveTest, ClicksOnATracksMuteAndSoloBoxesChangeTheMix) {
  Write(dir / "show.fxs", TwoTracks("", ""));
  Open();
  ASSERT_TRUE(RefreshUntil([&] { return session->player().Frame() >= 10; }));
  const fxs::Assembly full = fxs::Assemble(TwoTracks("", ""), {});
  ASSERT_TRUE(full.Ok()) << full.errors[0].message;

  const auto click = [&](int track, bool solo) {
    const LiveOverlay::Box b = session->overlay().MixBox(track, solo);
    ASSERT_GT(b.x1 - b.x0, 4.0f) << "no box drawn for track " << track;
    display.MovePointer(window, static_cast<int>((b.x0 + b.x1) / 2), static_cast<int>((b.y0 + b.y1) / 2));
    for (int i = 0; i < 3; ++i) Refresh();
    display.LeftButton(true);
    for (int i = 0; i < 3; ++i) Refresh();
    display.LeftButton(false);
    for (int i = 0; i < 3; ++i) Refresh();
  };
  struct Case {
    int track;
    bool solo;
    const char *kick, *lead;  // the text whose mix the live mix must be
    bool muted1, soloed1;
  };
  const Case cases[] = {
      {1, false, "", " mute=1", true, false},   // the lead muted: the kick alone
      {1, false, "", "", false, false},         // unmuted: both
      {1, true, "", " solo=1", false, true},    // the lead soloed: the lead alone
      {1, true, "", "", false, false},          // both again
      {0, false, " mute=1", "", false, false},  // the kick muted: the lead alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kick") + c.kick + ", lead" + c.lead);
    click(c.track, c.solo);
    EXPECT_EQ(session->Muted(1), c.muted1);
    EXPECT_EQ(session->Soloed(1), c.soloed1);
    EXPECT_EQ(session->Muted(0), std::string(c.kick) == " mute=1");
    const fxs::Assembly expectedText = fxs::Assemble(TwoTracks(c.kick, c.lead), {});
    ASSERT_TRUE(expectedText.Ok()) << expectedText.errors[0].message;
    EXPECT_EQ(session->player().Project(), expectedText.bytes);

    const int32_t start = session->player().StartFrame();
    constexpr int32_t kFrames = 120;  // a bar: a note of each track
    ASSERT_TRUE(RefreshUntil([&] { return session->engine().timeline.audioFrame >= start + kFrames + 2; }));
    OfflinePlayer expected, unchanged;
    expected.Load(expectedText.bytes, start);
    expected.RenderAudio(kFrames);
    unchanged.Load(full.bytes, start);
    unchanged.RenderAudio(kFrames);
    const std::span<const int16_t> want = expected.Pcm(start, kFrames), all = unchanged.Pcm(start, kFrames);
    const int16_t* live = session->engine().audio.pcmBuffer.get() + static_cast<int64_t>(start) * kBlockFrames * 2;
    int64_t loud = 0, differing = 0, changed = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      loud += want[i] != 0;
      differing += want[i] != live[i];
      changed += want[i] != all[i];
    }
    EXPECT_GT(loud, 1000);
    EXPECT_EQ(differing, 0);
    // A muted or soloed track changes the mix; undone, it is the whole mix again.
    EXPECT_EQ(changed > 1000, std::string(c.kick) + c.lead != "") << "loud " << loud << " changed " << changed << " start " << start;
  }
}

TEST(SongLayoutTest, BarsFollowTheTempoAndCallsWithWindowsBecomeSpans) {
  struct Case {
    const char* tempo;
    double framesPerBar;
  };
  for (const Case& c : {Case{"  Tempo 160\n", 90.0}, Case{"  Tempo 120\n", 120.0}, Case{"", 60.0}}) {
    const std::string text = std::string("ProjectStart\nFrameStart\n") + c.tempo +
                             "  Call intro windowOn=1 windowStart=0 windowLength=720\n"
                             "  Call wall windowOn=1 windowStart=900 windowLength=360\n"
                             "  Call wall windowOn=1 windowStart=900 windowLength=360 depthCamera=1\n"
                             "  Call intro\nFrameEnd\nBlock intro\n  Return\nBlock wall\n  Return\n";
    const fxs::Assembly a = fxs::Assemble(text, {});
    ASSERT_TRUE(a.Ok()) << a.errors[0].message;
    const SongLayout song = ReadSongLayout(a.bytes);
    EXPECT_EQ(song.framesPerBar, c.framesPerBar) << c.tempo;
    ASSERT_EQ(song.calls.size(), 2u);
    EXPECT_EQ(song.calls[0].block, "intro");
    EXPECT_EQ(song.calls[0].length, 720);
    EXPECT_EQ(song.calls[1].block, "wall");
    EXPECT_EQ(song.calls[1].start, 900);
  }
}

}  // namespace
}  // namespace fx::tools
