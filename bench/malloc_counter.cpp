// LD_PRELOAD library that counts heap allocations (malloc, calloc, realloc,
// aligned allocations; operator new ends in malloc) and writes the running
// count to the file named by LARK_MALLOC_COUNT_FILE as it goes.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

// The C library's own allocator, under the names it gives it.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {
std::atomic<unsigned long> allocations{0};
int countFd = -1;

// The programs end with _exit, which runs no destructors, so the count is
// written through at every allocation (digits by hand: no allocation here).
void record() {
  unsigned long n = ++allocations;
  if (countFd < 0) return;
  char text[24];
  int i = sizeof text;
  text[--i] = '\n';
  do {
    text[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  (void)!pwrite(countFd, text + i, sizeof text - static_cast<size_t>(i), 0);
}

__attribute__((constructor)) void start() {
  const char* file = std::getenv("LARK_MALLOC_COUNT_FILE");
  if (file == nullptr) return;
  countFd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (countFd >= 0) (void)!write(countFd, "0\n", 2);
}
}  // namespace

// The parameter names differ from those of the system's declarations.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {
void* malloc(size_t size) {
  record();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  record();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  record();
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
  record();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** p, size_t alignment, size_t size) {
  record();
  *p = __libc_memalign(alignment, size);
  return *p == nullptr ? 12 : 0;
}
void* aligned_alloc(size_t alignment, size_t size) {
  record();
  return __libc_memalign(alignment, size);
}
}  // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
