/*
 * Wires a fresh Engine to the harness's manual tick source and recording voice, then drives it
 * either a whole frame at a time or one command handler at a time. Small helpers build and read
 * interleaved stereo blocks. RunAt resets the timeline clock so that one run renders the chosen
 * audio frame. RunCommand sets the track and frame state a handler reads, dispatches on the opcode
 * byte at the offset, and reports the cursor relative to the project start.
 */
#include "audio/harness.h"

#include "app/timeline.h"
#include "program/interpreter.h"

namespace fx::testing {

MusicEngine::MusicEngine() {
  engine->ticks = &ticks;
  engine->audio.voice = &voice;
  StartClock(*engine);
}

void MusicEngine::Load(const std::vector<uint8_t>& stream) { LoadProject(*engine, stream); }

void MusicEngine::RunAt(int32_t audioFrame, int32_t prerolling, int32_t playing) {
  TimelineClock& t = engine->timeline;
  t.playing = playing;
  // Start, last-frame time and frame offset are zeroed, so basePosition alone picks the position
  // and audio frame k renders position k.
  t.startMs = t.lastFrameMs = 0.0;
  t.prerolling = prerolling;
  t.audioFrameOffset = 0;
  t.basePosition = audioFrame;
  RunFrame(*engine);
}

int64_t MusicEngine::RunCommand(int64_t offset, int32_t track, int32_t audioFrame) {
  MusicState& music = engine->audio.music;
  music.currentTrack = track;
  music.postMix = 0;
  // A negative track skips the table, so no track is marked started.
  if (track >= 0) engine->audio.trackTable[track].started = 1;
  engine->timeline.audioFrame = audioFrame;
  Interpreter& in = engine->interp;
  in.cursor = At(offset);
  // The first byte at the cursor is the opcode and indexes the command table directly.
  in.currentOpcode = *in.cursor;
  engine->commands[in.currentOpcode].handler(*engine);
  // Relative to the project start, so it compares with offsets taken from the StreamBuilder.
  return in.cursor - engine->ProjectStart();
}

void FillBlock(int16_t* block, const std::vector<int16_t>& mono) {
  // Writes 2 * mono.size() samples: 735 mono samples fill a 1,470-sample block.
  for (size_t i = 0; i < mono.size(); ++i) block[2 * i] = block[2 * i + 1] = mono[i];
}

double ZeroCrossingHz(const std::vector<int16_t>& mono, int sampleRate) {
  int64_t first = -1, last = -1, crossings = 0;
  for (size_t i = 1; i < mono.size(); ++i) {
    // Only upward crossings count; the first sets the origin and each later one adds a period, so
    // `crossings` periods span last - first samples. Crossings at 100, 200 and 300 give 2 * 44,100
    // / 200 = 441 Hz.
    if (mono[i - 1] < 0 && mono[i] >= 0) {
      if (first < 0) first = static_cast<int64_t>(i);
      else ++crossings;
      last = static_cast<int64_t>(i);
    }
  }
  // Fewer than two upward crossings give 0.
  if (crossings == 0) return 0.0;
  return crossings * static_cast<double>(sampleRate) / static_cast<double>(last - first);
}

std::vector<int16_t> LeftOf(const int16_t* stereo, size_t frames) {
  std::vector<int16_t> out(frames);
  // Left samples sit at even indices.
  for (size_t i = 0; i < frames; ++i) out[i] = stereo[2 * i];
  return out;
}

}  // namespace fx::testing
