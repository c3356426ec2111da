/*
 * Starts programs with fork and execvpe, waits for them, and runs one to its end while reading a
 * pipe. StartProcess builds every argument, environment and descriptor array before forking.
 * RunProcess passes a pipe's write end to StartProcess as the output or error stream, closes its
 * own copy, reads to end of file and then waits. WaitProcess and WaitProcessFor turn a wait status
 * into one number through StatusOf.
 */
#include "tools/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace fx::tools {
namespace {

// A normal exit gives its own status; a signal gives 128 plus the signal's number, so SIGKILL (9)
// gives 137.
int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

pid_t StartProcess(const std::vector<std::string>& arguments, const ProcessOptions& options) {
  if (arguments.empty()) return -1;
  // Everything the child needs is made before the fork: after it, the child
  // only calls what is safe in a copy of a threaded process.
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  // An inherited entry is dropped when options.environment names it, so each name appears once,
  // with the option's value.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [n, v] : options.environment) replaced = replaced || n == name;
    if (!replaced) variables.emplace_back(entry);
  }
  for (const auto& [name, value] : options.environment) variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp points into the strings of variables, which is not resized after this, so the pointers
  // stay valid through the exec.
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  const bool needNull =
      options.input == kNullDevice || options.output == kNullDevice || options.errors == kNullDevice;
  // If the open fails, null is -1, and the streams that asked for /dev/null stay inherited.
  const int null = needNull ? open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
  const auto source = [null](int fd) { return fd == kNullDevice ? null : fd; };
  const int in = source(options.input), out = source(options.output), err = source(options.errors);

  const pid_t pid = fork();
  if (pid == 0) {
    if (options.ownGroup) setpgid(0, 0);
    if (options.endWithParent) prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (in >= 0) dup2(in, STDIN_FILENO);
    if (out >= 0) dup2(out, STDOUT_FILENO);
    // This copies the already redirected standard output, so it must follow the dup2 onto
    // STDOUT_FILENO.
    if (options.errorsToOutput)
      dup2(STDOUT_FILENO, STDERR_FILENO);
    else if (err >= 0)
      dup2(err, STDERR_FILENO);
    if (options.keepOpen >= 0) fcntl(options.keepOpen, F_SETFD, 0);
    // Status 126 means the folder could not be entered; 127 means the exec failed.
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (pid > 0 && options.ownGroup) setpgid(pid, pid);  // set on both sides: no race with a signal to the group
  if (null >= 0) close(null);
  return pid;
}

int WaitProcess(pid_t pid) {
  int status = 0;
  // A wait cut short by a signal is retried.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return StatusOf(status);
}

int WaitProcessFor(pid_t pid, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  do {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return StatusOf(status);
    if (done < 0 && errno != EINTR) return -1;
    // The loop polls every 10 ms, and do-while checks once even when seconds is zero or less.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

ProcessRun RunProcess(const std::vector<std::string>& arguments, Capture capture, ProcessOptions options) {
  ProcessRun run;
  int ends[2];
  // If the pipe cannot be made, the run keeps status -1 and empty output.
  if (pipe2(ends, O_CLOEXEC) != 0) return run;
  if (capture == Capture::Errors) {
    options.errors = ends[1];
    options.output = kNullDevice;
  } else {
    options.output = ends[1];
    options.errorsToOutput = capture == Capture::Both;
  }
  const pid_t pid = StartProcess(arguments, options);
  // The parent's write end must close, or read never returns 0 while this process holds it.
  close(ends[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      run.output.append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(ends[0]);
  // The wait comes after reading, so a child blocked on a full pipe can still finish.
  if (pid > 0) run.status = WaitProcess(pid);
  return run;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  // For example, "  a b" gives "a" then "b"; the last word's end is npos, and the search from npos
  // ends the loop.
  for (size_t at = line.find_first_not_of(" \t\n"); at != std::string_view::npos;
       at = line.find_first_not_of(" \t\n", at)) {
    const size_t end = line.find_first_of(" \t\n", at);
    words.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace fx::tools
