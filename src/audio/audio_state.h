// Music state shared by the music commands.
#pragma once

#include <cstdint>

namespace fx {

struct MusicState {
  int16_t tempo = 0;
  int32_t currentTrack = -1;
  int32_t trackCount = 0;
  uint8_t postMix = 0;
};

struct AudioState {
  MusicState music;
  int16_t playbackStartFrame = 0;
};

}  // namespace fx
