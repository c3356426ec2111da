#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/offline.h"
#include "app/timeline.h"
#include "audio/harness.h"
#include "audio/playback.h"
#include "platform/audio_voice.h"

namespace fx {
namespace {

using platform::VoiceCall;
using testing::MusicEngine;

// One track playing a sine from sample 0 for about 9 seconds.
StreamBuilder Song() {
  StreamBuilder b;
  b.Add("Tempo", {{"tempo", 160}}).Add("Track", {{"volume", 255}});
  b.Add("Pattern", {{"rows", 1}, {"repeats", 100}, {"speed", 4}}).Add("NoteRow", {{"note", 58}});
  b.Add("Oscillator", {{"volume", 255}});
  b.Add("MasterMix");
  return b;
}

bool Silent(const int16_t* samples, size_t count) {
  return std::all_of(samples, samples + count, [](int16_t v) { return v == 0; });
}

TEST(Playback, StartClearsPrerollsThreeFramesAndStartsTheVoiceAtTheStartFrame) {
  const struct {
    int32_t startFrame, expected;
  } cases[] = {{0, 0}, {40, 40}, {-5, 0}};
  for (const auto& c : cases) {
    MusicEngine m;
    m.Load(Song());
    StartAudioOutput(*m.engine);
    m.RunAt(c.expected + 4, 0);  // the first run knows no tracks yet
    m.RunAt(c.expected + 5, 0);  // a run before playback writes a frame the pre-roll does not
    ASSERT_FALSE(Silent(m.Pcm(c.expected + 5), 1470));
    m.Block(5)[44099] = 99;
    m.engine->timeline.basePosition = c.startFrame < 0 ? -3.0 : c.startFrame;
    StartPlayback(*m.engine, c.startFrame);

    EXPECT_TRUE(Silent(m.Pcm(c.expected + 5), 1470));
    EXPECT_EQ(m.Block(5)[44099], 0);
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(Silent(m.Pcm(c.expected + k), 1470)) << c.startFrame << " " << k;
    EXPECT_TRUE(Silent(m.Pcm(c.expected + 3), 1470));
    const TimelineClock& t = m.engine->timeline;
    EXPECT_EQ(t.playing, 1);
    EXPECT_EQ(t.prerolling, 0);
    EXPECT_EQ(t.audioFrameOffset, 2);
    EXPECT_TRUE(t.restartPending);
    EXPECT_EQ(t.basePosition, c.expected);
    EXPECT_EQ(m.engine->audio.playbackStartFrame, c.expected);
    EXPECT_EQ(m.voice.Calls(), (std::vector<VoiceCall>{VoiceCall::Submit, VoiceCall::Stop, VoiceCall::Stop,
                                                       VoiceCall::Flush, VoiceCall::Submit, VoiceCall::Start}));
    EXPECT_EQ(m.voice.SubmittedBegins(), (std::vector<int64_t>{0, c.expected * 735}));
    EXPECT_TRUE(m.voice.Playing());
  }
}

TEST(Playback, StartFrameIsKeptAsASixteenBitValue) {
  MusicEngine m;
  m.engine->timeline.basePosition = 40000;
  StartPlayback(*m.engine, 40000);
  EXPECT_EQ(m.engine->audio.playbackStartFrame, static_cast<int16_t>(40000));
  EXPECT_EQ(m.voice.SubmittedBegins().back(), 40000 * 735);
}

TEST(Playback, PrerollRestartsTheSlotsCurves) {
  MusicEngine m;
  m.audio().Slot(3).pointCount = 4;
  m.audio().Slot(3).active = 1;
  m.audio().Slot(kNoteSlot).pointCount = 6;
  StartPlayback(*m.engine, 0);
  EXPECT_EQ(m.audio().Slot(3).pointCount, 0);
  EXPECT_EQ(m.audio().Slot(3).active, 0);
  EXPECT_EQ(m.audio().Slot(kNoteSlot).pointCount, 6);  // the note lane is rebuilt by its pattern
}

TEST(Playback, VoiceCountsBlocksReadBeforeTheyWereWritten) {
  MusicEngine m;
  m.Load(Song());
  StartAudioOutput(*m.engine);
  StartPlayback(*m.engine, 0);
  std::vector<int16_t> heard(2 * 735 * 3);
  m.voice.Pull(heard.data(), 735 * 3);  // the pre-roll's three frames
  EXPECT_EQ(m.voice.LateBlocks(), 0);
  EXPECT_EQ(0, std::memcmp(heard.data(), m.Pcm(0), heard.size() * 2));
  // The writer stays ahead: frame 3 is written before the voice reaches it.
  m.RunAt(3);
  m.voice.Pull(heard.data(), 735);
  EXPECT_EQ(m.voice.LateBlocks(), 0);
  // Frame 4 is not: reading it, even in part, counts once.
  m.voice.Pull(heard.data(), 300);
  m.voice.Pull(heard.data(), 300);
  EXPECT_EQ(m.voice.LateBlocks(), 1);
  EXPECT_EQ(m.voice.PlayedFrames(), 735 * 4 + 600);
}

TEST(Playback, VoicePlaysFromItsBeginToTheEndThenTheLoopOnceThenSilence) {
  platform::VoiceDesc desc;
  desc.blockFrames = 5;
  desc.capacityFrames = 10;
  platform::AudioVoice voice(desc);
  int16_t frames[20];
  for (int i = 0; i < 10; ++i) frames[2 * i] = frames[2 * i + 1] = static_cast<int16_t>(i + 1);
  voice.MarkWritten(0, 10);
  int16_t out[50];
  voice.Submit({frames, 10, 0, 0, 0, 0});
  voice.Stop();
  voice.Pull(out, 5);
  EXPECT_TRUE(Silent(out, 10));  // stopped: nothing plays
  voice.Flush();
  voice.Submit({frames, 10, 8, 0, 10, 1});
  voice.Start();
  voice.Pull(out, 25);
  const int16_t expected[25] = {9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 25; ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;
  EXPECT_EQ(voice.LateBlocks(), 0);
}

TEST(Playback, FramesBeyondTheBufferAreNeverWritten) {
  StreamBuilder b = Song();
  b.Add("Shaper", {{"gain", 32}, {"level", 255}, {"curve", 1}});  // after the mix: on the PcmBuffer
  MusicEngine m;
  m.Load(b);
  m.RunAt(0);
  const int64_t written = m.audio().pcmWrittenBytes;
  for (int frame : {36000, 36001, 50000}) m.RunAt(frame);
  EXPECT_EQ(m.audio().pcmWrittenBytes, written);
  m.RunAt(35999);
  EXPECT_EQ(m.audio().pcmWrittenBytes, 105840000);
}

TEST(OfflinePlayer, RunsAroundPlaybackStartRenderTheFramesPart12Describes) {
  // First frame at position 0; pre-roll 0, 1, 2; the run after playback start
  // sees a position just below 0 and renders frame 1; then one frame per refresh.
  OfflinePlayer p;
  p.Load(Song().Bytes());
  std::vector<int32_t> frames;
  for (int r = 0; r < 6; ++r) {
    EXPECT_TRUE(p.Refresh()) << r;
    frames.push_back(p.engine().timeline.audioFrame);
  }
  EXPECT_EQ(frames, (std::vector<int32_t>{2, 1, 2, 3, 4, 5}));
  EXPECT_EQ(p.engine().timeline.floorPosition, 3);
}

// Rows of a beat (22.5 frames at tempo 160): a note on row 0 held through rows
// 1 and 2, the next note on row 3 (frame 67.5). Started inside the held note,
// playback stays silent from its first frame, the pre-roll's included, until row 3.
TEST(OfflinePlayer, AStartInsideAHeldNoteIsSilentUntilTheNextNoteRow) {
  StreamBuilder b;
  b.Add("Tempo", {{"tempo", 160}}).Add("Track", {{"volume", 255}});
  b.Add("Pattern", {{"rows", 4}, {"repeats", 1}, {"speed", 1}});
  for (int note : {58, 0, 0, 61}) b.Add("NoteRow", {{"note", note}});
  b.Add("Oscillator", {{"volume", 255}}).Add("MasterMix");
  for (int32_t start : {30, 45, 66}) {
    OfflinePlayer p;
    p.Load(b.Bytes(), start);
    p.RenderAudio(75 - start);
    const int16_t* pcm = p.Pcm(start, 75 - start).data();
    // Sample 49,612.5 (frame 67.5) starts row 3: the frames before it are silent.
    const size_t silent = 49612 - static_cast<size_t>(start) * 735;
    EXPECT_TRUE(Silent(pcm, 2 * silent)) << "start " << start;
    EXPECT_FALSE(Silent(pcm + 2 * (silent + 1), 2 * 735)) << "start " << start;
  }
  // Started at 0 the first note sounds at once.
  OfflinePlayer p;
  p.Load(b.Bytes(), 0);
  p.RenderAudio(3);
  EXPECT_FALSE(Silent(p.Pcm(0, 1).data(), 1470));
}

TEST(OfflinePlayer, ShorterRendersArePrefixesOfLongerOnes) {
  OfflinePlayer a, b;
  a.Load(Song().Bytes(), 7);
  b.Load(Song().Bytes(), 7);
  a.RenderAudio(2);
  b.RenderAudio(50);
  std::span<const int16_t> x = a.Pcm(7, 2), y = b.Pcm(7, 50);
  ASSERT_EQ(x.size(), 2u * 735 * 2);
  EXPECT_TRUE(std::equal(x.begin(), x.end(), y.begin()));
  EXPECT_FALSE(Silent(y.data() + 2 * 735 * 49, 1470));
  EXPECT_TRUE(Silent(b.Pcm(57, 1).data(), 1470));
}

}  // namespace
}  // namespace fx
