// fxtool live: what the author sees over the picture, drawn with Dear ImGui on
// the window's own framebuffer after the project's picture was shown there:
// the errors of the last save, the time and position, the frame rate, late
// audio blocks, and a timeline of the song that seeks when clicked, with a
// lane per track whose mute and solo boxes toggle when clicked.
#pragma once

#include <cstdint>

union SDL_Event;
struct SDL_Window;

namespace fx::tools {

class LiveSession;

class LiveOverlay {
 public:
  LiveOverlay(LiveSession& session, SDL_Window* window);
  ~LiveOverlay();
  LiveOverlay(const LiveOverlay&) = delete;
  LiveOverlay& operator=(const LiveOverlay&) = delete;

  void ProcessEvent(const SDL_Event& event);
  // A frame of the project ran at this clock reading.
  void FrameRan(double nowMs);
  // Draws over the window's framebuffer (the device's overlay hook).
  static void Draw(void* overlay, int width, int height);

  // A frame the timeline was clicked at, -1 for none; the session seeks there.
  int32_t TakeSeek() {
    const int32_t f = seek_;
    seek_ = -1;
    return f;
  }
  // A track's mute or solo box that was clicked, once; the session toggles it.
  struct MixClick {
    int track = -1;
    bool solo = false;
  };
  MixClick TakeMixClick() {
    const MixClick c = mixClick_;
    mixClick_ = {};
    return c;
  }
  // Where the last overlay drew a track's mute or solo box, in window pixels;
  // all zero when it was not drawn.
  struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  Box MixBox(int track, bool solo) const;

 private:
  void Build(int width, int height);

  LiveSession& session_;
  int32_t seek_ = -1;
  MixClick mixClick_;
  static constexpr int kMaxTrackLanes = 31;
  Box muteBoxes_[kMaxTrackLanes] = {}, soloBoxes_[kMaxTrackLanes] = {};
  int boxesShown_ = 0;
  static constexpr int kFrameTimes = 128;
  double frameTimes_[kFrameTimes] = {};  // clock readings of the latest frames, a ring
  int64_t framesSeen_ = 0;
};

}  // namespace fx::tools
