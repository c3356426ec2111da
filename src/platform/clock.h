// Monotonic tick counters: the performance counter for the player, and a manual
// counter for tests and offline rendering.
#pragma once

#include <cstdint>

namespace fx::platform {

class TickSource {
 public:
  virtual ~TickSource() = default;
  // Ticks per second; false when the counter has no usable frequency.
  virtual bool Frequency(int64_t& ticksPerSecond) = 0;
  virtual int64_t Counter() = 0;
};

// The system's monotonic counter.
class SystemTickSource final : public TickSource {
 public:
  bool Frequency(int64_t& ticksPerSecond) override;
  int64_t Counter() override;
};

// A counter that moves only when told to, plus an optional step on every read,
// so that successive readings within one frame differ as a real clock's do.
class ManualTickSource final : public TickSource {
 public:
  explicit ManualTickSource(int64_t ticksPerSecond = 1'000'000'000, int64_t stepPerRead = 0)
      : frequency_(ticksPerSecond), stepPerRead_(stepPerRead) {}

  bool Frequency(int64_t& ticksPerSecond) override {
    ticksPerSecond = frequency_;
    return frequency_ > 0;
  }
  int64_t Counter() override {
    int64_t value = now_;
    now_ += stepPerRead_;
    return value;
  }

  void Set(int64_t ticks) { now_ = ticks; }
  void Advance(int64_t ticks) { now_ += ticks; }
  void AdvanceMs(double ms) { now_ += static_cast<int64_t>(ms * 0.001 * static_cast<double>(frequency_)); }
  int64_t Now() const { return now_; }
  void SetStepPerRead(int64_t ticks) { stepPerRead_ = ticks; }

 private:
  int64_t frequency_;
  int64_t stepPerRead_;
  int64_t now_ = 0;
};

}  // namespace fx::platform
