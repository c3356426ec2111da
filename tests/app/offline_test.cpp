// Playback from a start frame: the player's own start machinery (base position
// and the playback start at that frame) gives the same sound as playing from the
// beginning, once the oscillator's state is the same again at the next pattern.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/offline.h"
#include "program/stream_builder.h"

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
  for (int32_t start : {1, 37, 60, 119}) {
    const std::vector<int16_t> part = Render(start, kEnd - start);
    const auto from = [&](const std::vector<int16_t>& pcm, int32_t first) {
      return std::vector<int16_t>(pcm.begin() + (kPattern - first) * 735 * 2, pcm.end());
    };
    EXPECT_EQ(from(part, start), from(whole, 0)) << "start " << start;
    // Before it the note is the same but its phase started at the start frame:
    // the first block sounds, and differs from the same block of the whole song.
    const std::vector<int16_t> first(part.begin(), part.begin() + 735 * 2);
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](int16_t s) { return s != 0; })) << start;
    EXPECT_NE(first, std::vector<int16_t>(whole.begin() + start * 735 * 2, whole.begin() + (start + 1) * 735 * 2))
        << start;
  }
}

}  // namespace
}  // namespace fx
