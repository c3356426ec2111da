#include "platform/out_of_memory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <new>

namespace fx::platform {
namespace {

// Read by the handlers, which can reach nothing else: one per process.
char message[128];
size_t messageLength = 0;
int exitCode = 0;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT};
constexpr size_t kHandlerStackBytes = 64 * 1024;
alignas(16) char handlerStack[kHandlerStackBytes];
constexpr size_t kProbeBytes = 8u << 20;
constexpr unsigned long long kNearLimitBytes = 64ull << 20;

[[noreturn]] void SayOutOfMemory() {
  ssize_t ignored = write(STDERR_FILENO, message, messageLength);
  (void)ignored;
  _exit(exitCode);
}

void OnCrash(int signal) {
  if (MemoryExhausted()) SayOutOfMemory();
  // Any other crash ends as it would have: the default action, raised again
  // (a fault runs its instruction again and lands there too).
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

}  // namespace

bool MemoryExhausted() {
  // Near an address-space limit (ulimit -v) even a small mapping may still fit
  // while the allocation that failed did not: what is left counts too.
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char text[64] = {};
      const ssize_t got = read(fd, text, sizeof text - 1);
      close(fd);
      unsigned long long pages = 0;
      for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + (text[i] - '0');
      const unsigned long long used = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
      if (used + kNearLimitBytes > limit.rlim_cur) return true;
    }
  }
  void* probe = mmap(nullptr, kProbeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return true;
  munmap(probe, kProbeBytes);
  return false;
}

void ExitIfOutOfMemory(size_t reserveBytes) {
  if (messageLength == 0) return;
  if (MemoryExhausted()) SayOutOfMemory();
  // Without MAP_NORESERVE the reserve counts against what the system can
  // commit as well as against an address-space limit.
  void* reserve = mmap(nullptr, reserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserve == MAP_FAILED) SayOutOfMemory();
  munmap(reserve, reserveBytes);
}

void ExitOnOutOfMemory(const char* name, int code) {
  messageLength = OutOfMemoryMessage(name, message, sizeof message);
  exitCode = code;
  // operator new calls this instead of throwing: no bad_alloc reaches a
  // library that would turn it into an abort.
  std::set_new_handler(SayOutOfMemory);
  // Handlers on a stack of their own: a crash may come with no room on the stack.
  stack_t stack = {};
  stack.ss_sp = handlerStack;
  stack.ss_size = kHandlerStackBytes;
  sigaltstack(&stack, nullptr);
  struct sigaction action = {};
  action.sa_handler = OnCrash;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kCrashSignals) sigaction(signal, &action, nullptr);
}

}  // namespace fx::platform
