// The one way the tools and their tests start another program: its arguments
// as a list, started directly (never through a shell, so nothing is quoted by
// hand), with its standard streams, folder and environment set as asked.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fx::tools {

// For ProcessOptions' streams: this process's own stream, or /dev/null.
constexpr int kInherit = -1;
constexpr int kNullDevice = -2;

struct ProcessOptions {
  int input = kInherit, output = kInherit, errors = kInherit;  // descriptors, or kInherit / kNullDevice
  bool errorsToOutput = false;  // standard error goes where standard output goes
  std::string folder;           // the working folder; empty: this one
  std::vector<std::pair<std::string, std::string>> environment;  // set for the program, over this process's
  bool ownGroup = false;        // a process group of its own: a Ctrl-C at the terminal does not reach it
  bool endWithParent = false;   // sent SIGTERM when the thread that started it ends
  int keepOpen = -1;            // a descriptor the program keeps under its own number (a pipe it reports on)
};

// Starts arguments[0] (looked up on PATH when it holds no '/'); its process id,
// or -1 when it cannot be started. A program that is not found exits with 127.
pid_t StartProcess(const std::vector<std::string>& arguments, const ProcessOptions& options = {});

// Waits for a started program to end: its exit status, 128 + the signal that
// ended it, or -1 when it could not be waited for.
int WaitProcess(pid_t pid);
// The same within `seconds`; -1 when it still runs then.
int WaitProcessFor(pid_t pid, double seconds);

struct ProcessRun {
  int status = -1;     // as WaitProcess gives it
  std::string output;  // what it wrote to the captured stream(s)
};
enum class Capture { Output, Errors, Both };
// Runs a program to its end and captures its standard output, its standard
// error (the output then goes to /dev/null), or both in the order written.
ProcessRun RunProcess(const std::vector<std::string>& arguments, Capture capture = Capture::Output,
                      ProcessOptions options = {});

// The words of a command line separated by blanks, with no quoting: for fixed
// command lines whose words hold no blanks.
std::vector<std::string> Words(std::string_view line);

}  // namespace fx::tools
