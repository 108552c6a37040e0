// What the POSIX services tell a message of a stop: lines on standard error,
// and the path a DOS path becomes once its case has been looked up.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/posix_file_services.h"

namespace lark {

namespace {

constexpr int kStandardError = 2;
constexpr std::size_t kLongestErrorLine = 2048;

}  // namespace

void SystemFileServices::writeErrorLine(std::string_view text) {
  // One write per line, so that lines of processes sharing the stream stay
  // whole; a longer text is cut.
  char line[kLongestErrorLine + 1];
  std::size_t n = text.size() < kLongestErrorLine ? text.size() : kLongestErrorLine;
  std::memcpy(line, text.data(), n);
  line[n++] = '\n';
  for (std::size_t done = 0; done < n;) {
    ssize_t put = retryOnSignal([&] { return ::write(kStandardError, line + done, n - done); });
    if (put <= 0) return;  // nowhere to say it
    done += static_cast<std::size_t>(put);
  }
}

std::size_t SystemFileServices::systemPath(const char* path, char* out, std::size_t capacity) {
  PosixPath shown;
  if (!posixFromDos(path, &shown)) return FileServices::systemPath(path, out, capacity);
  // The directories as found ignoring case; a missing last name as written.
  (void)state_.names.spellOnDisk(&shown, PathPurpose::ExistingOrNewFile);
  std::string_view prefix = shown.view().starts_with('/') ? "" : "./";
  std::size_t n = 0;
  for (std::string_view part : {prefix, shown.view()}) {
    for (char c : part) {
      if (n < capacity) out[n++] = c;
    }
  }
  return n;
}

}  // namespace lark
