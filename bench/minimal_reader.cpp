// The physical limit of LARK-UPD's walk: opens each message file in the same
// order as LARK-UPD does, reads one block of it and closes it, until the
// first number whose file does not exist. No parsing, no database, no output.
// Usage: minimal_reader <mail directory> <first number> [lower]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3) {
    (void)std::fprintf(stderr, "usage: %s <mail directory> <first number> [lower]\n", argv[0]);
    return 2;
  }
  const bool lower = argc > 3 && std::strcmp(argv[3], "lower") == 0;
  long number = std::strtol(argv[2], nullptr, 10);
  static char block[4096];
  char path[4096];
  long files = 0;
  for (;; number = (number + 1) % 1000000) {
    (void)std::snprintf(path, sizeof path, lower ? "%s/mail%ld/m_%06ld.mes" : "%s/MAIL%ld/M_%06ld.MES", argv[1],
                        number % 10, number);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    if (read(fd, block, sizeof block) < 0) return 1;
    close(fd);
    ++files;
  }
  return files > 0 ? 0 : 1;
}
