// The Windows layer's clock, own file and out-of-memory exit.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/clock.h"
#include "platform/executable.h"
#include "platform/out_of_memory.h"

namespace fx::platform {

bool SystemTickSource::Frequency(int64_t& ticksPerSecond) {
  LARGE_INTEGER f{};
  // False, leaving ticksPerSecond untouched, when the system gives no positive frequency.
  if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) return false;
  ticksPerSecond = f.QuadPart;
  return true;
}

int64_t SystemTickSource::Counter() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

std::FILE* OpenOwnExecutable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return nullptr;
    // A result equal to the buffer size means the path was truncated; only a smaller one is the
    // whole path.
    if (n < path.size()) {
      path.resize(n);
      return _wfopen(path.c_str(), L"rb");
    }
    path.resize(path.size() * 2);  // cut short: a path longer than MAX_PATH
  }
}

namespace {

// Composed in advance so that reporting needs no allocation once memory has run out.
char message[128];
size_t messageLength = 0;
int exitCode = 0;
// 8 << 20 = 8,388,608 bytes; failing to commit this much counts as memory exhausted.
constexpr SIZE_T kProbeBytes = 8u << 20;

[[noreturn]] void SayOutOfMemory() {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, static_cast<DWORD>(messageLength), &written, nullptr);
  ExitProcess(static_cast<UINT>(exitCode));
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  // Only a crash while the probe also fails is reported as out of memory.
  if (MemoryExhausted()) SayOutOfMemory();
  return EXCEPTION_CONTINUE_SEARCH;  // any other crash ends as it would have
}

}  // namespace

bool MemoryExhausted() {
  void* probe = VirtualAlloc(nullptr, kProbeBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (probe == nullptr) return true;
  VirtualFree(probe, 0, MEM_RELEASE);
  return false;
}

void ExitIfOutOfMemory(size_t reserveBytes) {
  // Nothing happens until ExitOnOutOfMemory has composed a message.
  if (messageLength == 0) return;
  if (MemoryExhausted()) SayOutOfMemory();
  // Committing and freeing reserveBytes checks that this much could still be had now.
  void* reserve = VirtualAlloc(nullptr, reserveBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (reserve == nullptr) SayOutOfMemory();
  VirtualFree(reserve, 0, MEM_RELEASE);
}

void ExitOnOutOfMemory(const char* name, int code) {
  messageLength = OutOfMemoryMessage(name, message, sizeof message);
  exitCode = code;
  // A failed operator new now exits with the message and code instead of throwing.
  std::set_new_handler(SayOutOfMemory);
  SetUnhandledExceptionFilter(OnCrash);
}

}  // namespace fx::platform
