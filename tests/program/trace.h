// A test engine whose handlers record what ran: every command without a
// structural role logs its offset, opcode and a little state when it runs.
#pragma once

#include <memory>
#include <vector>

#include "platform/clock.h"
#include "app/engine.h"
#include "program/schema.h"
#include "testing/stream_builder.h"

namespace fx::testing {

struct TraceEntry {
  int64_t offset;
  uint8_t opcode;
  int32_t useDepthCamera;
  int depth;
};

class TracedEngine {
 public:
  TracedEngine();

  // Loads a stream and points the walk at it.
  void Load(const std::vector<uint8_t>& stream);
  void Load(const StreamBuilder& builder) { Load(builder.Bytes()); }
  // Makes the handler of an opcode trace and then run its children, or skip rows.
  void RunsChildren(uint8_t opcode);
  void SkipsRows(uint8_t opcode);
  // Runs one frame at a fixed position (not playing).
  void RunAt(double position);

  // Opcodes of the traced commands, in the order they ran.
  std::vector<uint8_t> Opcodes() const;
  std::vector<int64_t> Offsets() const;

  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  platform::ManualTickSource ticks{1'000'000'000, 1000};
  std::vector<TraceEntry> trace;

  static TracedEngine* current;
};

}  // namespace fx::testing
