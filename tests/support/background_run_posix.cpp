// fork and exec for programs that a test signals while they run.
#include "support/background_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace lark::testing {

// Forks; the child changes directory, redirects its standard streams and becomes the program,
// while the parent returns at once and later collects the exit by process id.
pid_t startInBackground(const std::string& binary, const std::string& dir) {
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int console = open("console", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(console, 1);
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

int exitStatusOf(pid_t child) {
  int status = 0;
  // A signal can interrupt waitpid before the child ends, so EINTR means waiting again.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace lark::testing
