// Runs a program in a directory with its standard output sent to /dev/null
// and prints its wall-clock time, its processor time (user and system) and
// its peak resident memory: "<ns> <max RSS in KiB> <exit status> <cpu ns>".
// Usage: run_measured <directory> <program> [arguments...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    (void)std::fprintf(stderr, "usage: %s <directory> <program> [arguments...]\n", argv[0]);
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int devNull = open("/dev/null", O_RDWR);
    if (devNull < 0) _exit(127);
    dup2(devNull, 0);
    dup2(devNull, 1);
    if (chdir(argv[1]) != 0) _exit(127);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) < 0) return 1;
  auto elapsed = std::chrono::steady_clock::now() - start;
  auto nanoseconds = [](const struct timeval& t) { return t.tv_sec * 1000000000LL + t.tv_usec * 1000LL; };
  std::printf("%lld %ld %d %lld\n", static_cast<long long>(std::chrono::nanoseconds(elapsed).count()), usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
              nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime));
  return 0;
}
