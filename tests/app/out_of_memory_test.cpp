// Out of memory named as such: each case runs in a child process under an
// address-space limit a little above what it uses, and what it said and how
// it ended are compared.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/out_of_memory.h"
#include "platform/gfx/shader_code.h"

namespace fx {
namespace {

// The address space this process holds now, in bytes.
size_t AddressSpace() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

struct Ending {
  int code = -1;    // exit code, or -1
  int signal = 0;   // the signal that ended it, or 0
  std::string err;  // standard error
};

// Runs body in a child whose address space may grow by `headroom` bytes.
Ending RunLimited(size_t headroom, const std::function<void()>& body) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[1], STDERR_FILENO);
    close(ends[0]);
    const rlim_t limit = AddressSpace() + headroom;
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    body();
    _exit(0);
  }
  close(ends[1]);
  Ending ending;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) ending.err.append(buffer, static_cast<size_t>(n));
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) ending.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  return ending;
}

// Memory taken with malloc until it gives nothing (as a C library takes it).
void ExhaustWithMalloc() {
  for (size_t block = 64u << 20; block >= 4096; block /= 2)
    while (void* p = std::malloc(block)) std::memset(p, 1, 1);
}

// A crash as a library makes it when it uses what malloc did not give.
void Crash() {
  volatile int* nothing = nullptr;
  *nothing = 1;
}

constexpr size_t kHeadroom = 256u << 20;

TEST(OutOfMemory, AFailedAllocationOrACrashWithoutMemoryIsNamedAndOtherCrashesStayCrashes) {
  struct Case {
    const char* what;
    std::function<void()> body;
    bool outOfMemory;
  };
  const Case cases[] = {
      {"new beyond the limit",
       [] {
         std::vector<char> big(kHeadroom * 2);
         big[0] = 1;
       },
       true},
      {"a crash after malloc ran dry",
       [] {
         ExhaustWithMalloc();
         Crash();
       },
       true},
      {"a crash with memory to spare", [] { Crash(); }, false},
      {"abort with memory to spare", [] { std::abort(); }, false},
  };
  for (const Case& c : cases) {
    const Ending ending = RunLimited(kHeadroom, [&] {
      platform::ExitOnOutOfMemory("oom test", 4);
      c.body();
    });
    if (c.outOfMemory) {
      EXPECT_EQ(ending.code, 4) << c.what << ": " << ending.err;
      EXPECT_EQ(ending.err, "oom test: out of memory\n") << c.what;
    } else {
      EXPECT_NE(ending.signal, 0) << c.what << ": " << ending.err;
      EXPECT_EQ(ending.err.find("out of memory"), std::string::npos) << c.what << ": " << ending.err;
    }
  }
}

// The shader compiler running out of memory is not the compiler crashing. Each
// limit is tried in a fresh run of this program (a death test of the safe
// style): in this process, memory the compiler kept from earlier translations
// (a GL test's, say) would serve it without the address space growing.
TEST(OutOfMemory, TheShaderCompilerRunningOutIsNotACompilerCrash) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string source = "float4 PS() : SV_Target {\n  float4 c = 0;\n";
  for (int i = 0; i < 4000; ++i) source += "  c += float4(" + std::to_string(i) + ", 1, 2, 3) * c.yzwx;\n";
  source += "  return c;\n}\n";
  static int exitCode;
  int ranOut = 0;
  for (size_t headroom : {size_t{8} << 20, size_t{24} << 20, size_t{48} << 20}) {
    const auto translateLimited = [&] {
      const rlim_t limit = AddressSpace() + headroom;
      const rlimit r{limit, limit}, noCore{0, 0};
      setrlimit(RLIMIT_AS, &r);
      setrlimit(RLIMIT_CORE, &noCore);
      platform::ExitOnOutOfMemory("oom test", 4);
      const platform::gfx::TranslationCrashExit crash("the shader compiler crashed", 2);
      platform::gfx::TranslateHlsl(source, platform::gfx::ShaderStage::Pixel);
      std::_Exit(0);
    };
    const auto endedWell = [](int status) {
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return exitCode == 0 || exitCode == 4;
    };
    exitCode = -1;
    EXPECT_EXIT(translateLimited(), endedWell, "^(oom test: out of memory\n)?$")
        << (headroom >> 20) << " MB";
    ranOut += exitCode == 4;
  }
  EXPECT_GT(ranOut, 0) << "no limit was tight enough";
}

}  // namespace
}  // namespace fx
