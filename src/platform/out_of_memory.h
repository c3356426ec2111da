// Running out of memory named as such: an allocation that fails, or a crash
// while memory is exhausted (a library that does not check what malloc gave),
// ends the process with a message instead of an abort or a crash report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace fx::platform {

// "NAME: out of memory" and a newline into out (the name cut to fit); its
// length. Made when the exit is set up, written when memory is gone.
inline size_t OutOfMemoryMessage(const char* name, char* out, size_t capacity) {
  constexpr char kText[] = ": out of memory\n";
  const size_t nameLength = std::min(std::strlen(name), capacity - sizeof kText);
  std::memcpy(out, name, nameLength);
  std::memcpy(out + nameLength, kText, sizeof kText - 1);
  return nameLength + sizeof kText - 1;
}

// From now until the process ends: "NAME: out of memory" on standard error and
// exit with exitCode. Other crashes keep their ordinary end.
void ExitOnOutOfMemory(const char* name, int exitCode);

// Whether the process is out of memory now (a few megabytes cannot be had).
// Safe in a signal handler.
bool MemoryExhausted();

// For a failure that running out of memory may have caused (a driver that
// could not be loaded, a context or device not made): when the process is out
// of memory now, or `reserveBytes` more cannot be had, says "NAME: out of
// memory" and exits as ExitOnOutOfMemory set up. Returns when that was not
// called or memory is left: the failure has another cause.
void ExitIfOutOfMemory(size_t reserveBytes);

}  // namespace fx::platform
