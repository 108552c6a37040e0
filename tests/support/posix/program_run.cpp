// Spawns a program under test with its own working directory: posix_spawn,
// standard output and standard error through pipes read side by side.
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace lark::testing {

namespace {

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
  for (std::string& entry : entries) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

namespace {

// Reads both pipes to their ends, whichever has something.
void readBoth(int outputEnd, int errorEnd, ProgramResult& result) {
  pollfd ends[2] = {{outputEnd, POLLIN, 0}, {errorEnd, POLLIN, 0}};
  std::string* into[2] = {&result.output, &result.errors};
  int open = 2;
  while (open > 0) {
    if (poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      char chunk[4096];
      ssize_t got = read(ends[i].fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ends[i].fd = -1;
        --open;
        continue;
      }
      into[i]->append(chunk, static_cast<std::size_t>(got));
    }
  }
}

}  // namespace

ProgramResult runProgram(const std::string& binary, const std::string& dir) { return runProgramWith(binary, dir, {}); }

ProgramResult runProgram(const std::string& binary, const std::string& dir,
                         const std::vector<std::string>& extraEnvironment) {
  return runProgramWith(binary, dir, {.environment = extraEnvironment});
}

ProgramResult runProgramWith(const std::string& binary, const std::string& dir, const ProgramRun& how) {
  std::vector<std::string> entries;
  std::vector<char*> environment = environmentWith(how.environment, entries);
  std::vector<std::string> words{binary};
  words.insert(words.end(), how.arguments.begin(), how.arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ProgramResult result;
  // Close-on-exec: the child keeps only the copies made on 1 and 2.
  int outputPipe[2];
  int errorPipe[2];
  if (pipe2(outputPipe, O_CLOEXEC) != 0) return result;
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    close(outputPipe[0]);
    close(outputPipe[1]);
    return result;
  }
  // Not fork: the sanitizer build's test programs hold a few hundred
  // megabytes, and copying their page tables for every run of a program
  // was half the processor time of its fault loops. posix_spawn shares the
  // memory until the exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outputPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, how.oneStream ? outputPipe[1] : errorPipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t child = -1;
  const int spawned = posix_spawn(&child, binary.c_str(), &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outputPipe[1]);
  close(errorPipe[1]);
  if (spawned != 0) {
    // As a child that could not change directory or exec would have ended.
    close(outputPipe[0]);
    close(errorPipe[0]);
    result.exitStatus = 127;
    return result;
  }
  readBoth(outputPipe[0], errorPipe[0], result);
  close(outputPipe[0]);
  close(errorPipe[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace lark::testing
