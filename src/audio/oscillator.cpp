// The Oscillator: the one generating device of a track. Five waveforms at the
// pitch of the note lane, with vibrato, key tracking and per-sample modulation,
// written mono into both channels of the track's block. Its two phases live in
// its command.
#include <cmath>
#include <limits>

#include "audio/devices.h"
#include "numeric/sincos.h"
#include "audio/modulation.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "audio/audio_context.h"
#include "program/interpreter.h"

namespace fx {
namespace {

constexpr double kRadiansPerSampleHz = 0.00014247585730566893;  // 2 pi / 44,100
constexpr float kTwelfth = 0.0833333358f;                         // the f32 nearest 1 / 12
constexpr float kBaseHz = 16.351599f;                             // note value 0
constexpr int32_t kOscillatorFrequencySlot = rows::kOscillatorExtraSlots[0].value;

[[gnu::always_inline]] inline float WaveOf(uint8_t waveform, float K, float M, float Nh, float La, float h,
                                           NoiseGenerator& noise) {
  switch (waveform) {
    case 0:
      return numeric::SinInline(K);
    case 1: {
      const int32_t r = noise.Next();
      return static_cast<float>((static_cast<double>(r % 32767) - 16383.5) * 6.103701895199438e-5);
    }
    case 2: {
      // Close to a cosine while M * M <= 2, approaching a triangle as M grows.
      const float m = 1.0f - 1.0f / MaxF(M * M, 2.0f);
      return (0.5f - numeric::CosInline(K * Nh) * La / 255.0f) * numeric::Asin(m * numeric::CosInline(K)) / m;
    }
    case 3: {
      // A falling saw whose edge Q pulls toward 0.5, ring-modulated by harmonic Nh.
      const float Q = numeric::Pow(1.0f - std::fabs(numeric::SinInline(-K / 2.0f)), MaxF(M, 0.0f));
      const float S = Lerp(Fract(-K * 0.15915494f), 0.5f, Q);
      const float U = numeric::CosInline(-K * Nh) * La;
      return (S - 0.5f) - (S * U * 0.007843138f - U * 0.003921569f);
    }
    case 4: {
      // For large M a square wave whose duty cycle h sets, plus harmonic Nh near the edges.
      float sinK, cosK;
      numeric::SinCosInline(K, sinK, cosK);
      const float g = sinK + cosK - 4.0f * h;
      return numeric::Atan(g * M) + numeric::SinInline(K * Nh) * (La / 255.0f) * MinF(std::fabs(0.125f / numeric::Atan(g)), 1.0f);
    }
    default:
      return 0.0f;
  }
}

}  // namespace

float OscillatorWave(uint8_t waveform, float K, float M, float Nh, float La, float h, NoiseGenerator& noise) {
  return WaveOf(waveform, K, M, Nh, La, h, noise);
}

void ProcessOscillatorBlock(OscillatorState& s, const OscillatorParams& p, int16_t* block, int32_t frames) {
  double phase = s.phase;
  double vib = s.vibratoPhase;
  NoiseGenerator noise = s.noise;
  bool restarted = false;
  const uint8_t out = s.outputOp;
  const float keyAmount = s.keyTrackAmount;
  const float keyStart = s.keyTrackStart;
  const int64_t restartAt = s.restartAt;
  const Param& offsetH = p.offset;
  const Param& shape = p.shape;
  const Param& note = p.note;
  const Param& tune = p.tune;
  const Param& rate = p.vibratoRate;
  const Param& depth = p.vibratoDepth;
  const Param& frequency = p.frequency;
  const Param& colour = p.colour;
  const Param& volume = p.volume;

  // One loop per waveform and output operator.
  const auto run = [&]<uint8_t kWave, uint8_t kOut>() {
    // The pitch and key-tracking terms depend on u alone, which holds still between notes.
    float lastU = std::numeric_limits<float>::quiet_NaN();
    float base = 0.0f, span = 0.0f, kt = 1.0f;
    for (int32_t i = 0; i < frames; ++i) {
      const float h = offsetH[i];
      const float P2 = shape[i];
      const float C2 = std::ceil(P2);
      const float N = note[i];
      const float T = tune[i];
      const float u = static_cast<float>(static_cast<double>(N) + 0.1 * static_cast<double>(T));
      if (!(u == lastU)) {
        lastU = u;
        base = kBaseHz * numeric::Exp2(u * kTwelfth);
        // Negative, without the 16.351599 factor: the vibrato swing in hertz per unit of depth.
        span = numeric::Exp2((u - 1.0f) * kTwelfth) - numeric::Exp2(u * kTwelfth + kTwelfth);
        kt = 1.0f / (MaxF(u - keyStart, 0.0f) * keyAmount / 255.0f + 1.0f);
      }
      if (i == restartAt) {
        phase = 0.0;
        vib = 0.0;
        restarted = true;
        noise.Seed(0);
      }
      const float R6 = rate[i];
      const float R5 = depth[i];
      const float swing = span * 0.2f * R5;
      // The sine of the double phase stays double: the sum is rounded once.
      const float freq =
          swing == 0.0f ? base
                        : static_cast<float>(static_cast<double>(base) + numeric::Sin(vib) * static_cast<double>(swing));
      const float F = frequency.With(freq, i);
      const float A4 = colour[i];
      const float M = kt * P2, Nh = kt * C2, La = kt * A4;
      const float w = WaveOf(kWave, static_cast<float>(phase), M, Nh, La, h, noise);
      const float V = volume[i];
      const float y = ClampF(V * (32767.0f * w), -32767.0f, 32767.0f);
      for (int c = 0; c < 2; ++c) {
        int16_t& x = block[2 * i + c];
        x = static_cast<int16_t>(ClampSample(TruncToInt(CombineOf<kOut>(static_cast<float>(x), y))));
      }
      phase += static_cast<double>(F) * kRadiansPerSampleHz;
      vib += static_cast<double>(R6) * kRadiansPerSampleHz;
    }
  };
  WithCombine(out, [&]<uint8_t kOut>() {
    switch (s.waveform) {
      case 0: run.template operator()<0, kOut>(); break;
      case 1: run.template operator()<1, kOut>(); break;
      case 2: run.template operator()<2, kOut>(); break;
      case 3: run.template operator()<3, kOut>(); break;
      case 4: run.template operator()<4, kOut>(); break;
      default: run.template operator()<5, kOut>(); break;
    }
  });
  s.phase = phase;
  s.vibratoPhase = vib;
  s.noise = noise;
  s.restarted = s.restarted || restarted;
}

void OscillatorCommand(AudioContext& engine) {
  AudioState& audio = engine.audio;
  const MusicState& music = audio.music;
  uint8_t* q = engine.interp.cursor;
  const DeviceBlock device(engine, {.needsPattern = true, .gateBeforeChildren = true, .trackBlock = true});
  int16_t* block = device.block;
  if (block == nullptr) return;

  const TimelineClock& clock = engine.timeline;
  const int64_t patternStart = Read(music.currentPattern, cmd::Pattern::start);
  OscillatorState s{.phase = Read(q, cmd::Oscillator::phase),
                    .vibratoPhase = Read(q, cmd::Oscillator::vibratoPhase),
                    .noise = audio.noise,
                    .outputOp = Read(q, cmd::Oscillator::outputOp),
                    .waveform = Read(q, cmd::Oscillator::waveform),
                    .keyTrackAmount = static_cast<float>(Read(q, cmd::Oscillator::keyTrackAmount)),
                    .keyTrackStart = static_cast<float>(Read(q, cmd::Oscillator::keyTrackStart)),
                    .restartAt = patternStart - static_cast<int64_t>(kBlockFrames) * clock.audioFrame};
  const Param offset = BindParam(audio, q, cmd::Oscillator::offset);
  const Param shape = BindParam(audio, q, cmd::Oscillator::shape);
  const Param note = BindParam(audio, kNoteSlot, 0.0f, 1.0f);
  const Param tune = BindParam(audio, q, cmd::Oscillator::fineTune);
  const Param rate = BindParam(audio, q, cmd::Oscillator::vibratoRate);
  const Param depth = BindParam(audio, q, cmd::Oscillator::vibratoDepth);
  const Param frequency = BindParam(audio, kOscillatorFrequencySlot, 0.0f, 1.0f);
  const Param colour = BindParam(audio, q, cmd::Oscillator::colour);
  const Param volume = BindParam(audio, q, cmd::Oscillator::volume);
  ProcessOscillatorBlock(s, {offset, shape, note, tune, rate, depth, frequency, colour, volume}, block, kBlockFrames);

  audio.noise = s.noise;
  // A pattern start inside the block resets the stored phases even while the
  // clock stands; the phases advance in the command only while it runs.
  if (s.restarted) {
    Write(q, cmd::Oscillator::phase, 0.0);
    Write(q, cmd::Oscillator::vibratoPhase, 0.0);
  }
  if (clock.playing == 1 || clock.prerolling == 1) {
    Write(q, cmd::Oscillator::phase, s.phase);
    Write(q, cmd::Oscillator::vibratoPhase, s.vibratoPhase);
  }
}

}  // namespace fx
