// Files and processes the render tool writes its pictures and sound through.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace fx::tools {

// 8-bit RGBA rows from the top, as PNG.
bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error);
// The 44-byte header of a PCM WAV file of these samples (interleaved 16-bit
// stereo at 44,100 Hz), which follow it as they are in memory (little-endian).
std::vector<uint8_t> WavHeader(std::span<const int16_t> samples);

// An X display for the offscreen device: the one in DISPLAY, or a virtual one
// started for the lifetime of this object when there is none.
class VirtualDisplay {
 public:
  bool Ensure(std::string& error);
  ~VirtualDisplay();

 private:
  int pid_ = -1;
};

// ffmpeg encoding RGBA frames from a pipe into a fragmented MP4 (H.264,
// yuv420p, 60 frames per second), which stays playable if the render stops.
class VideoEncoder {
 public:
  bool Open(const std::string& path, int width, int height, std::string& error);
  bool Write(const uint8_t* rgba);
  // Finishes the file; true when ffmpeg ended well.
  bool Close(std::string& error);
  // Closed with a whole video.
  bool Finished() const { return finished_; }
  ~VideoEncoder();

 private:
  FILE* pipe_ = nullptr;
  int pid_ = -1;
  size_t frameBytes_ = 0;
  bool finished_ = false;
};

// Puts the sound of a WAV file beside the video of an MP4 (AAC stereo) into out.
bool MuxVideoAndSound(const std::string& video, const std::string& wav, const std::string& out, std::string& error);

}  // namespace fx::tools
