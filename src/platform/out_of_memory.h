// Running out of memory named as such: an allocation that fails, or a crash
// while memory is exhausted (a library that does not check what malloc gave),
// ends the process with a message instead of an abort or a crash report.
#pragma once

namespace fx::platform {

// From now until the process ends: "NAME: out of memory" on standard error and
// exit with exitCode. Other crashes keep their ordinary end.
void ExitOnOutOfMemory(const char* name, int exitCode);

// Whether the process is out of memory now (a few megabytes cannot be had).
// Safe in a signal handler.
bool MemoryExhausted();

}  // namespace fx::platform
