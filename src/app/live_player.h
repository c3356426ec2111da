// The player as an author's tool drives it: the project and the position change
// while the window, the device and the sound output stay. Every change starts
// the player over at a frame exactly as a player started there with a fresh
// engine does (so the sound from it equals an offline render from that frame),
// except that what lives on the device is kept: shaders whose assembled text did
// not change are not compiled again and targets whose declaration did not change
// are not made again.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gpu/gpu_state.h"
#include "gpu/shader_cache.h"

namespace fx {

struct Engine;

class LivePlayer {
 public:
  // The engine has its device, its voice and its tick source.
  explicit LivePlayer(Engine& engine);

  // Plays `project` (validated) from `frame`: a reload when the project is new,
  // a jump when it is the one playing. A paused player shows the frame and stays paused.
  void Start(std::span<const uint8_t> project, int32_t frame);
  void Seek(int32_t frame);
  // Runs a frame when one is due (never while paused); true when it did.
  bool Step();
  // Pausing stops picture and sound; resuming starts over at the paused frame.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  // The frame the picture shows.
  int32_t Frame() const;
  int32_t StartFrame() const { return startFrame_; }
  // true: every start shows its frame as a play-through reaches it (StartInside).
  void SetStartAsPlayed(bool asPlayed) { startAsPlayed_ = asPlayed; }

  const std::vector<uint8_t>& Project() const { return project_; }
  ShaderCache& Shaders() { return shaders_; }
  Engine& engine() { return engine_; }

 private:
  // A target's declaration: the command's bytes from its name to its flags.
  using TargetKey = std::array<uint8_t, 36>;
  struct KeptTarget {
    TargetKey key;
    RenderTarget target;
  };

  void ResetEngine(std::span<const uint8_t> project);
  void RestoreBindings();

  Engine& engine_;
  ShaderCache shaders_;
  std::vector<uint8_t> project_;
  std::vector<KeptTarget> spareTargets_;  // made for earlier versions; reused when declared again
  bool paused_ = false;
  int32_t startFrame_ = 0;
  bool startAsPlayed_ = false;
};

}  // namespace fx
