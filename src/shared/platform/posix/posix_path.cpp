// Building POSIX paths from DOS paths in fixed storage.
#include "shared/platform/posix/posix_path.h"

#include <cstring>

namespace lark {

bool PosixPath::append(std::string_view text) {
  // The sum must stay below the capacity so the NUL still fits: at length 4000, 95 more characters
  // fit and 96 are refused.
  if (length + text.size() >= kPathCapacity) return false;
  std::memcpy(chars + length, text.data(), text.size());
  length += text.size();
  chars[length] = '\0';
  return true;
}

bool posixFromDos(const char* dosPath, PosixPath* out) {
  out->clear();
  std::size_t n = std::strlen(dosPath);
  // The path is already cleared here, so a refusal leaves it empty, not as it was.
  if (n >= kPathCapacity) return false;
  for (std::size_t i = 0; i < n; ++i) out->chars[i] = dosPath[i] == '\\' ? '/' : dosPath[i];
  out->truncate(n);
  return true;
}

std::size_t lastComponentStart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool journalPathOf(const PosixPath& path, char* out, std::size_t capacity) {
  if (path.length >= capacity) return false;
  std::memcpy(out, path.chars, path.length + 1);
  return true;
}

// The text must not be a view of *out, whose first character assign overwrites before copying.
bool directoryOf(std::string_view path, PosixPath* out) {
  std::size_t start = lastComponentStart(path);
  if (start == 0) return out->assign(".");
  // Cut before the last slash: "/a//b" gives "/a/", trimmed below to "/a", while "/b" gives an
  // empty text, turned into "/".
  std::string_view dir = path.substr(0, start - 1);
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return out->assign(dir.empty() ? std::string_view("/") : dir);
}

}  // namespace lark
