// fork and exec for programs that a test signals while they run.
#include "support/posix/background_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "support/program_run.h"

namespace lark::testing {

namespace {

// Starts a child by fork and exec and returns its process id at once; the caller later collects it
// through one of the wait functions, which turn the raw wait status into an exit code or a
// negative mark. A collected child is reaped, so its id must not be signalled or waited for again.
// The time limits are counted in naps of kPollMilliseconds, not read from a clock, so a wait can
// last somewhat longer than asked.
constexpr int kPollMilliseconds = 5;

void napBriefly() {
  struct timespec nap {
    0, kPollMilliseconds * 1000L * 1000L
  };
  nanosleep(&nap, nullptr);
}

int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

pid_t startInBackground(const std::string& binary, const std::string& dir, const BackgroundStart& how) {
  // Owns the strings that environment points into, so it has to live until the execve.
  std::vector<std::string> entries;
  std::vector<char*> environment = environmentWith(how.environment, entries);
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  for (const std::string& argument : how.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }
  argv.push_back(nullptr);
  int output[2] = {-1, -1};
  if (how.unreadOutput != nullptr && pipe(output) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    // The group is set before the exec, so it exists by the time the program can leave a mark.
    // Failures here use _exit, which does not flush stdio buffers copied from the parent.
    if (how.ownProcessGroup && setpgid(0, 0) != 0) _exit(127);
    // Comes before the opens, so that "console" and "errors" land in dir; a relative binary path
    // is resolved from dir too.
    if (chdir(dir.c_str()) != 0) _exit(127);
    int console = how.unreadOutput != nullptr ? output[1] : open("console", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (console < 0) _exit(127);
    dup2(console, 1);
    if (how.errorsToFile) {
      int errors = open("errors", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (errors < 0) _exit(127);
      dup2(errors, 2);
    }
    int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0) _exit(127);
    dup2(nothing, 0);
    if (how.fileSizeLimit >= 0) {
      struct rlimit limit {
        static_cast<rlim_t>(how.fileSizeLimit), static_cast<rlim_t>(how.fileSizeLimit)
      };
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execve(binary.c_str(), argv.data(), environment.data());
    _exit(127);
  }
  if (how.unreadOutput != nullptr) {
    // The test keeps only the reading end. While that stays open and unread, the child blocks once
    // the pipe is full.
    close(output[1]);
    *how.unreadOutput = output[0];
  }
  return child;
}

int exitStatusOf(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return statusOf(status);
}

int exitStatusWithin(pid_t child, int milliseconds) {
  // A limit of 10 polls at 0, 5 and 10, and a limit of 0 still polls once.
  for (int waited = 0; waited <= milliseconds; waited += kPollMilliseconds) {
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return statusOf(status);
    if (done < 0 && errno != EINTR) return -1;
    napBriefly();
  }
  kill(child, SIGKILL);
  // Reaps the killed child so that no zombie stays; its status is dropped in favour of -2.
  exitStatusOf(child);
  return -2;
}

int signalUntilExit(pid_t child, int signal, int milliseconds) {
  constexpr int kResendEvery = 10;  // polls between two signals
  for (int waited = 0; waited <= milliseconds; waited += kPollMilliseconds) {
    // True at 0, 50, 100 and so on: every tenth poll of 5 ms.
    if (waited % (kResendEvery * kPollMilliseconds) == 0) kill(child, signal);
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return statusOf(status);
    if (done < 0 && errno != EINTR) return -1;
    napBriefly();
  }
  kill(child, SIGKILL);
  exitStatusOf(child);
  return -2;
}

bool waitForFile(const std::string& path, int milliseconds) {
  struct stat info {};
  for (int waited = 0; waited <= milliseconds; waited += kPollMilliseconds) {
    if (stat(path.c_str(), &info) == 0) return true;
    napBriefly();
  }
  return false;
}

int statusOfAJobStoppedAtMark(pid_t job, const std::string& mark) {
  // A job of 0 must not reach the kill below, where it would signal the test's own group.
  if (job <= 0 || !waitForFile(mark, 10000)) return -3;
  // From the mark into the wait it announces.
  struct timespec settle {
    0, 100L * 1000L * 1000L
  };
  nanosleep(&settle, nullptr);
  kill(-job, SIGTERM);
  return exitStatusWithin(job, 10000);
}

}  // namespace lark::testing
