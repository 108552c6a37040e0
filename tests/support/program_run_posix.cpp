// Spawns a program under test with its own working directory: fork and
// exec, standard output through a pipe.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/program_run.h"

namespace lark::testing {

namespace {

// Runs a program to its end and collects its standard output: the child is forked, wired to a pipe
// and executed in dir, while the parent reads the pipe until it ends and only then waits. Waiting
// first could hang, as a child that fills the pipe blocks until someone reads. Standard error is
// inherited, so result.errors stays empty.
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::vector<char*> environmentWith(const std::vector<std::string>& extra, std::vector<std::string>& entries) {
  for (char** inherited = environ; *inherited != nullptr; ++inherited) {
    std::string entry = *inherited;
    bool replaced = false;
    for (const std::string& own : extra) replaced = replaced || nameOf(own) == nameOf(entry);
    if (!replaced) entries.push_back(entry);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  std::vector<char*> pointers;
  pointers.reserve(entries.size() + 1);
  // Pointers are taken only once entries is complete, since growing the vector could move the
  // strings.
  for (std::string& entry : entries) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

ProgramResult runProgram(const std::string& binary, const std::string& dir) { return runProgram(binary, dir, {}); }

ProgramResult runProgram(const std::string& binary, const std::string& dir,
                         const std::vector<std::string>& extraEnvironment) {
  std::vector<std::string> entries;
  std::vector<char*> environment = environmentWith(extraEnvironment, entries);
  ProgramResult result;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return result;
  pid_t child = fork();
  if (child == 0) {
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(pipeEnds[1], 1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    // A relative binary path is resolved from dir, as the exec comes after this.
    if (chdir(dir.c_str()) != 0) _exit(127);
    execle(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr), environment.data());
    _exit(127);
  }
  // The parent's copy has to go, or the read below would never see the end of the output.
  close(pipeEnds[1]);
  char chunk[4096];
  for (;;) {
    ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(chunk, static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // After a signal exitStatus keeps its -1, and signal tells which one it was.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace lark::testing
