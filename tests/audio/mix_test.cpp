/*
 * Tests the MasterMix command run alone. Each Mixer loads a one-command stream, fills track blocks
 * by hand, runs the handler on the last track, and reads the stored PCM, the wave and level image,
 * and the upload counters. The cases cover pan and volume scaling with truncation and the clamp at
 * ±32,767. They also cover the pattern-end cutoff inside a block, the silent frames before the
 * song and the 36,000-frame PCM store limit. The last tests call UpdateAudioWave directly and
 * check the GPU calls the upload makes on a recording device.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/audio_data.h"
#include "audio/harness.h"
#include "gpu/render_device.h"
#include "testing/recording_device.h"

namespace fx {
namespace {

using testing::MusicEngine;

// A MasterMix run directly on tracks the test sets up: `tracks` tracks before it.
struct Mixer {
  MusicEngine m;
  // The stream holds only MasterMix, at offset 0, which is where Mix runs the handler.
  explicit Mixer(int gain = 0) { m.Load(StreamBuilder().Add("MasterMix", {{"gain", gain}})); }
  // The defaults give a full-volume, centred track of constant 10,000 whose pattern end lies
  // beyond every frame the tests use.
  TrackEntry& Track(int k, int volume = 255, int pan = 0, int16_t value = 10000, double end = 1e9) {
    TrackEntry& t = m.audio().trackTable[k];
    t.volume = static_cast<uint8_t>(volume);
    t.pan = static_cast<int8_t>(pan);
    t.started = 1;
    t.patternEnd = end;
    testing::FillBlock(m.Block(k), std::vector<int16_t>(735, value));
    return t;
  }
  // MasterMix runs as if called on the last of `tracks` tracks, so the current track is tracks -
  // 1.
  void Mix(int tracks, int frame) { m.RunCommand(0, tracks - 1, frame); }
};

TEST(MasterMix, PansScalesAndTruncates) {
  const struct {
    const char* what;
    int gain, pan, volume;
    int16_t left, right;
  } cases[] = {
      {"centre: 127 / 255 left, 128 / 255 right", 0, 0, 255, 4980, 5019},
      {"gain 64 doubles before clamping", 64, 0, 255, 9960, 10039},
      {"gain -64 silences", -64, 0, 255, 0, 0},
      {"pan 127 all right", 0, 127, 255, 0, 10000},
      {"pan -128 all left", 0, -128, 255, 10000, 0},
      {"half volume", 0, 0, 128, 2499, 2519},
  };
  // Centre: 10,000 * 127 / 255 = 4,980.4 truncates to 4,980 left and 10,000 * 128 / 255 = 5,019.6
  // to 5,019 right. Half volume scales again by 128 / 255, giving 2,499 and 2,519.
  for (const auto& c : cases) {
    Mixer x(c.gain);
    x.Track(0, c.volume, c.pan);
    x.Mix(1, 10);
    EXPECT_EQ(x.m.Pcm(10)[0], c.left) << c.what;
    EXPECT_EQ(x.m.Pcm(10)[1], c.right) << c.what;
    // The last frame's right sample shows the whole block was mixed, not only its first frame.
    EXPECT_EQ(x.m.Pcm(10)[2 * 734 + 1], c.right) << c.what;
  }
  // Beyond full scale the mix clamps at +-32,767.
  Mixer loud;
  loud.Track(0, 255, 0, -30000);
  loud.Track(1, 255, 0, -30000);
  loud.Track(2, 255, 0, -30000);
  // Three centred tracks of -30,000 give -30,000 * 3 * 127 / 255 ≈ -44,824 left, beyond full
  // scale.
  loud.Mix(3, 0);
  EXPECT_EQ(loud.m.Pcm(0)[0], -32767);
}

TEST(MasterMix, TrackIsHeardUntilItsPatternEndsWithinTheBlock) {
  Mixer x;
  x.Track(0, 255, 0, 10000, 5292000.0);
  // Frame 7,200 starts at 7,200 * 735 = 5,292,000, the pattern end itself, so only its first
  // sample is heard. Frame 7,199 ends at 5,291,999, so all of it is heard.
  x.Mix(1, 7200);  // samples 5,292,000 .. 5,292,734
  EXPECT_EQ(x.m.Pcm(7200)[0], 4980);
  EXPECT_EQ(x.m.Pcm(7200)[2], 0);
  x.Mix(1, 7199);
  EXPECT_EQ(x.m.Pcm(7199)[2 * 734], 4980);
}

TEST(MasterMix, TracksThatNeverStartedAreSilentAndOnlyEightAreMeasured) {
  Mixer x;
  for (int k = 0; k < 9; ++k) x.Track(k, 255, 0, static_cast<int16_t>(1000 * (k + 1)));
  x.m.audio().trackTable[3].started = 0;
  // Track k holds 1,000 * (k + 1); without track 3 (4,000) the sum is 41,000, and its left share
  // stays below the clamp.
  x.Mix(9, 0);
  // 1000 * (1 + 2 + 3 + ... + 9 - 4) * 127 / 255
  EXPECT_NEAR(x.m.Pcm(0)[0], 41000 * 0.49803925, 1.0);
  const AudioWave& w = x.m.audio().audioWave[0];
  // Only eight level entries exist. Each is the mean of left and right times 1 / 32,767; centred,
  // the shares 127 / 255 and 128 / 255 average to 0.5.
  for (int k = 0; k < 8; ++k) {
    const float expected = 1000.0f * (k + 1) * 3.0518509e-5f * 0.5f;  // (left + right) / 2
    EXPECT_NEAR(w.vol[k][0][0], expected, 1e-4) << k;  // a track that never started is still measured
  }
  EXPECT_EQ(x.m.audio().music.trackCount, 9);
  // Called on track 8, the handler leaves currentTrack at 31 and postMix at 1.
  EXPECT_EQ(x.m.audio().music.currentTrack, 31);
  EXPECT_EQ(x.m.audio().music.postMix, 1);
  EXPECT_EQ(x.m.audio().audioDataUploads, 1);
}

TEST(MasterMix, FramesBeforeTheSongOnlyClearThePeaks) {
  Mixer x;
  x.Track(0).peakLeft = 0.5f;
  // Preset to 7 so the check below shows the pre-song frame leaves the count alone.
  x.m.audio().music.trackCount = 7;
  x.m.RunCommand(0, 0, -1);
  EXPECT_EQ(x.m.audio().trackTable[0].peakLeft, 0.0f);
  EXPECT_EQ(x.m.audio().music.trackCount, 7);
  EXPECT_EQ(x.m.audio().music.postMix, 0);
  EXPECT_EQ(x.m.audio().audioDataUploads, 0);
}

TEST(MasterMix, FramesBeyondTheBufferAreMixedForTheShadersButNotStored) {
  Mixer x;
  x.Track(0);
  // 36,000 frames of 735 stereo 16-bit samples take 36,000 * 2,940 = 105,840,000 bytes, so frame
  // 36,000 is past the buffer. Nothing is stored, but the shaders' wave is still updated.
  x.Mix(1, 36000);
  EXPECT_EQ(x.m.audio().pcmWrittenBytes, 0);
  EXPECT_EQ(x.m.audio().audioDataUploads, 1);
  EXPECT_NE(x.m.audio().audioWave[0].wave[734][0], 0.0f);
  x.Mix(1, 35999);  // the last frame that fits
  EXPECT_EQ(x.m.audio().pcmWrittenBytes, 105840000);
  EXPECT_EQ(x.m.Pcm(35999)[2 * 734 + 1], 5019);
}

TEST(AudioWave, WaveHistoryScrollsDownOneEntryPerFrameSmoothed) {
  auto image = std::make_unique<AudioWave>();
  float levels[8] = {0.25f, 0, 0, 0, 0, 0, 0, 0.75f};
  // The last two arguments land in entry 734's components 0 and 1 divided by 32,767: 1 and -0.5.
  // Component 2 of entry 734 reads 734, while entry 733's reads 0.
  UpdateAudioWave(*image, levels, 32767.0f, -16383.5f);
  EXPECT_FLOAT_EQ(image->wave[734][0], 1.0f);
  EXPECT_FLOAT_EQ(image->wave[734][1], -0.5f);
  EXPECT_EQ(image->wave[734][2], 734.0f);
  EXPECT_EQ(image->wave[733][2], 0.0f);
  const float zero[8] = {};
  float front = image->wave[734][0];
  // 99 silent updates follow the first; each checks that the entry just below the front is still
  // 0.
  for (int k = 1; k < 100; ++k) {
    UpdateAudioWave(*image, zero, 0.0f, 0.0f);
    // The front moves one entry down per frame, keeping 0.85 of its value.
    front = 0.85f * front;
    ASSERT_FLOAT_EQ(image->wave[734 - k][0], front) << k;
    ASSERT_EQ(image->wave[733 - k][0], 0.0f) << k;
  }
  // What leaves entry 734 in the first step stays in the history: 0.85 of it.
  float sum = 0.0f;
  int peak = 0;
  for (int e = 0; e < 735; ++e) {
    sum += image->wave[e][0];
    if (image->wave[e][0] > image->wave[peak][0]) peak = e;
  }
  // 734 - 0.85 * 99 ≈ 649.8, and the peak must lie within 3 entries of it.
  EXPECT_NEAR(sum, 0.85f, 1e-4);
  EXPECT_NEAR(peak, 734 - 0.85 * 99, 3);
  // Levels scroll the other way: newest at 0, gone after 100 frames.
  EXPECT_EQ(image->vol[0][99][0], 0.25f);
  EXPECT_EQ(image->vol[7][99][0], 0.75f);
  EXPECT_EQ(image->vol[7][98][0], 0.0f);
  UpdateAudioWave(*image, zero, 0.0f, 0.0f);
  EXPECT_EQ(image->vol[7][99][0], 0.0f);
  EXPECT_EQ(image->padding[0], 0.0f);
}

TEST(AudioWave, UploadCreatesTheBufferOnceAndBindsItAtB10OfBothStages) {
  using namespace platform::gfx;
  Mixer x;
  ASSERT_EQ(StartRenderDevice(*x.m.engine, CreateTestDevice({.kind = DeviceKind::Recording, .width = 64, .height = 64})), 0);
  auto& device = static_cast<RecordingDevice&>(*x.m.engine->gpu.render.device);
  // Drops the start-up calls, so the list below holds only what the mixes record.
  device.ClearCalls();
  x.Track(0);
  x.Mix(1, 0);
  x.Mix(1, 1);
  x.m.RunCommand(0, 0, -1);  // before the song: no upload
  std::vector<std::string> calls;
  for (const RecordedCall& c : device.Calls()) calls.push_back(c.text);
  const std::string b = std::to_string(x.m.engine->gpu.draw.audioDataBuffer.id);
  // Frame 0 creates the 24,576-byte constant buffer once, then each mixed frame updates it and
  // binds it at b10 for the vertex and pixel stages. The call at frame -1 adds nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"CreateConstantBuffer(24576) -> buffer " + b, "UpdateBuffer(buffer " + b + ")",
                                             "SetConstantBuffer(vs, b10, buffer " + b + ")",
                                             "SetConstantBuffer(ps, b10, buffer " + b + ")", "UpdateBuffer(buffer " + b + ")",
                                             "SetConstantBuffer(vs, b10, buffer " + b + ")",
                                             "SetConstantBuffer(ps, b10, buffer " + b + ")"}));
  EXPECT_EQ(device.Bound().stage(ShaderStage::Pixel).constantBuffers[10], x.m.engine->gpu.draw.audioDataBuffer);
}

}  // namespace
}  // namespace fx
