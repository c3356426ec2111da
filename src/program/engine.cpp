#include "program/engine.h"

#include <algorithm>
#include <cstring>

namespace fx {

Engine::Engine() : projectBuffer(new uint8_t[kProjectBufferSize]()) {
  BuildCommandTable(commands);
  interp.walkStart = projectBuffer.get();
}

Engine::~Engine() = default;

void LoadProject(Engine& engine, std::span<const uint8_t> project) {
  uint8_t* buffer = engine.ProjectStart();
  const size_t count = std::min<size_t>(project.size(), kProjectBufferSize - 1);
  std::memcpy(buffer, project.data(), count);
  std::memset(buffer + count, 0, kProjectBufferSize - count);
  engine.interp.walkStart = buffer;
}

}  // namespace fx
