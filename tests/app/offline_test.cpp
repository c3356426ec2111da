// Playback from a start frame: the player's own start machinery (base position
// and the playback start at that frame) gives the same sound as playing from the
// beginning once the oscillator's state is the same again at the next pattern,
// and silence before the next note row when it starts inside a note.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/offline.h"
#include "gpu/render_device.h"
#include "testing/stream_builder.h"

namespace fx {
namespace {

// Two patterns of a sawtooth at tempo 120, one beat a row: the second starts at
// sample 88,200, which is audio frame 120.
std::vector<uint8_t> TwoPatternSong() {
  StreamBuilder b;
  b.Add("ProjectStart").Add("FrameStart").Add("Tempo", {{"tempo", 120}});
  b.Add("Track", {{"name", "lead"}, {"volume", 200}, {"pan", -20}});
  b.Add("Pattern", {{"start", 0}, {"rows", 4}, {"repeats", 1}, {"speed", 1}});
  for (int note : {46, 0, 50, 53}) b.Add("NoteRow", {{"note", note}});
  b.Add("Pattern", {{"start", 88200}, {"rows", 4}, {"repeats", 2}, {"speed", 1}});
  for (int note : {58, 0, 255, 49}) b.Add("NoteRow", {{"note", note}});
  b.Add("Oscillator", {{"volume", 255}, {"waveform", 1}, {"vibratoDepth", 7}, {"vibratoRate", 80}});
  b.Add("MasterMix").Add("SongEnd").Add("FrameEnd");
  return b.Bytes();
}

std::vector<int16_t> Render(int32_t start, int32_t frames) {
  OfflinePlayer player;
  player.Load(TwoPatternSong(), start);
  player.RenderAudio(frames);
  const std::span<const int16_t> pcm = player.Pcm(start, frames);
  return {pcm.begin(), pcm.end()};
}

TEST(StartFrame, SoundFromTheStartMatchesTheWholeSongFromTheNextPatternOn) {
  constexpr int32_t kPattern = 120, kEnd = 300;
  const std::vector<int16_t> whole = Render(0, kEnd);
  // A beat is 30 frames: the first pattern's notes start at frames 0, 60 and 90,
  // and row 1 (frames 30 to 60) is empty: the note of row 0 goes on. A start in
  // a row that holds a note sounds at once; a start in the empty row, inside the
  // held note, stays silent until the next note row.
  const struct {
    int32_t start, nextNote;
  } cases[] = {{1, 1}, {37, 60}, {45, 60}, {60, 60}, {119, 119}};
  for (const auto& c : cases) {
    const std::vector<int16_t> part = Render(c.start, kEnd - c.start);
    const auto from = [&](const std::vector<int16_t>& pcm, int32_t first) {
      return std::vector<int16_t>(pcm.begin() + (kPattern - first) * 735 * 2, pcm.end());
    };
    EXPECT_EQ(from(part, c.start), from(whole, 0)) << "start " << c.start;
    const auto silentEnd = part.begin() + (c.nextNote - c.start) * 735 * 2;
    EXPECT_TRUE(std::all_of(part.begin(), silentEnd, [](int16_t s) { return s == 0; })) << c.start;
    // The next note sounds, though its phase started at the start frame: its
    // first block differs from the same block of the whole song.
    const std::vector<int16_t> first(silentEnd, silentEnd + 735 * 2);
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](int16_t s) { return s != 0; })) << c.start;
    if (c.nextNote < kPattern) {
      EXPECT_NE(first, std::vector<int16_t>(whole.begin() + c.nextNote * 735 * 2,
                                            whole.begin() + (c.nextNote + 1) * 735 * 2))
          << c.start;
    }
  }
}


// A picture that feeds back into the next run: every run adds a sixteenth of red
// to a target nothing clears, and the screen shows the target. The first frame
// step runs four times (the frame and the sound's three pre-roll runs) and each
// draws, from any start frame: the first picture holds four sixteenths, the
// second seven (three runs lead to it: see OfflinePlayer::RenderPictures). A
// quick start (live's restarts) draws only the run it shows.
TEST(FirstPicture, HoldsTheFourRunsOfTheFirstFrameStep) {
  const char* fullScreen =
      "static const float2 kCorners[6] = {float2(-1, -1), float2(1, -1), float2(-1, 1),\n"
      "                                   float2(-1, 1), float2(1, -1), float2(1, 1)};\n"
      "float4 VS(uint id : SV_VertexID) : SV_Position { return float4(kCorners[id % 6], 0.5, 1); }\n";
  const std::string add = std::string(fullScreen) + "float4 PS() : SV_Target0 { return float4(0.0625, 0, 0, 0); }";
  const std::string show = std::string(fullScreen) +
                           "Texture2D sum : register(t0);\n"
                           "float4 PS() : SV_Target0 { return float4(sum.Load(int3(0, 0, 0)).rgb, 1); }";
  StreamBuilder b;
  b.Add("ProjectStart")
      .Add("TargetDef", {{"name", "sum"}, {"sizeCode", 0}})
      .Add("ShaderDef", {{"name", "add"}, {"source", add}})
      .Add("ShaderDef", {{"name", "show"}, {"source", show}})
      .Add("FrameStart")
      .Add("DepthMode", {{"depth", 0}})
      .Add("TargetSelect", {{"target", 0}})
      .Add("BlendMode", {{"mode", 2}})
      .Add("DrawPass", {{"shader", 0}, {"gridWidth", 1}, {"gridHeight", 1}})
      .Add("ScreenSelect")
      .Add("BlendMode", {{"mode", 0}})
      .Add("DrawPass", {{"shader", 1}, {"gridWidth", 1}, {"gridHeight", 1}})
      .Add("TextureBind", {{"target", 0}})
      .Add("FrameEnd");
  struct Case {
    bool quick;
    int32_t start;
    int first, second;  // sixteenths of red in the first two pictures
  };
  for (const Case c : {Case{false, 0, 4, 7}, Case{false, 90, 4, 7}, Case{true, 0, 1, 4}, Case{true, 90, 1, 4}}) {
    SCOPED_TRACE(testing::Message() << "quick " << c.quick << ", start " << c.start);
    OfflinePlayer player;
    std::string error;
    ASSERT_TRUE(player.UseGraphics(8, 8, error)) << error << " (run under a display)";
    player.engine().quickStarts = c.quick;
    player.engine().translations.translate = platform::gfx::TranslateHlsl;
    player.Load(b.Bytes(), c.start);
    std::vector<int> reds;
    player.RenderPictures(2, [&](int32_t) {
      uint8_t rgba[8 * 8 * 4] = {};
      platform::gfx::GraphicsDevice& device = *player.engine().gpu.render.device;
      EXPECT_TRUE(device.ReadTexture(device.BackBuffer(), 0, 0, platform::gfx::ReadType::UInt8, rgba, sizeof rgba));
      reds.push_back(rgba[(4 * 8 + 4) * 4]);
      return true;
    });
    ASSERT_EQ(reds.size(), 2u);
    EXPECT_NEAR(reds[0], c.first * 16, 1);
    EXPECT_NEAR(reds[1], c.second * 16, 1);
  }
}

// Depth is cleared once per frame step: the pre-roll runs draw over the first
// run's depth. A pass tested "less" against the depth it wrote itself is drawn
// by the first run only, so an additive picture shows one drawing, not four.
TEST(FirstPicture, PrerollRunsKeepTheFirstRunsDepth) {
  const char* vs =
      "static const float2 kCorners[6] = {float2(-1, -1), float2(1, -1), float2(-1, 1),\n"
      "                                   float2(-1, 1), float2(1, -1), float2(1, 1)};\n"
      "float4 VS(uint id : SV_VertexID) : SV_Position { return float4(kCorners[id % 6], 0.5, 1); }\n";
  StreamBuilder b;
  b.Add("ProjectStart")
      .Add("ShaderDef", {{"name", "add"}, {"source", std::string(vs) + "float4 PS() : SV_Target0 { return float4(0.0625, 0, 0, 0); }"}})
      .Add("FrameStart")
      .Add("DepthMode", {{"depth", 1}})
      .Add("BlendMode", {{"mode", 2}})
      .Add("DrawPass", {{"shader", 0}, {"gridWidth", 1}, {"gridHeight", 1}})
      .Add("FrameEnd");
  OfflinePlayer player;
  std::string error;
  ASSERT_TRUE(player.UseGraphics(8, 8, error)) << error << " (run under a display)";
  player.engine().translations.translate = platform::gfx::TranslateHlsl;
  player.Load(b.Bytes(), 0);
  int red = -1;
  player.RenderPictures(1, [&](int32_t) {
    uint8_t rgba[8 * 8 * 4] = {};
    platform::gfx::GraphicsDevice& device = *player.engine().gpu.render.device;
    EXPECT_TRUE(device.ReadTexture(device.BackBuffer(), 0, 0, platform::gfx::ReadType::UInt8, rgba, sizeof rgba));
    red = rgba[(4 * 8 + 4) * 4];
    return true;
  });
  EXPECT_NEAR(red, 16, 1);
}

}  // namespace
}  // namespace fx
