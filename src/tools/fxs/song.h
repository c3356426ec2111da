// What a project's stream says of its song and of its traps, read from the
// bytes alone: the song's length and each track's pattern spans, warnings about
// what can only be silent or can never run, and musical times for the tools.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fx::fxs {

// The player stops after 205 seconds.
constexpr int64_t kPlayerLimitSamples = 205 * 44100;

struct SongShape {
  int32_t tempo = 0;  // of the first Tempo; 0 without one
  struct Span {
    int64_t start = 0, end = 0;  // song samples; a pattern plays up to end
    size_t offset = 0;           // of its first Pattern in the stream
  };
  struct Track {
    std::string name;
    std::vector<Span> spans;  // patterns that can play, joined where one follows another
  };
  std::vector<Track> tracks;
  int64_t endSample = 0;  // where the last pattern ends
};
SongShape ReadSongShape(std::span<const uint8_t> project);
// The song's length and each track's spans, as lines for the author.
std::string SongShapeText(const SongShape& song);

// Something that assembles and loads but can only be silent or never run.
struct Finding {
  size_t offset = 0;  // of the command in the stream
  std::string message;
};
std::vector<Finding> FindSilentTraps(std::span<const uint8_t> project);

// "8:0" or "8:2.5": a sample position as bar:beat at the tempo (four beats a bar).
std::string BarBeat(int64_t sample, int32_t tempo);

// A start position as an author writes it: a frame, or bar:beat[:row] (four
// rows a beat) at the project's first tempo, rounded up to the first frame at
// or after it. Nothing with the reason in error when it cannot be read.
std::optional<int64_t> StartFrame(const std::string& text, std::span<const uint8_t> project, std::string& error);

}  // namespace fx::fxs
