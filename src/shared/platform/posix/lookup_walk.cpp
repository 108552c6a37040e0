// The walk of a path's lookup, a name at a time: every directory it looks a
// name up in is one whose names must stay as root left them.
#include "shared/platform/posix/lookup_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace lark {

namespace {

constexpr int kMostLinks = 40;  // as the system's own lookup allows

// Judges the directory; true when it is the doubt.
bool judged(const PosixPath& directory, LookupDoubt* doubt) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0) return false;
  const bool ofOther = status.st_uid != 0;
  if (!ofOther && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return false;
  doubt->found = true;
  doubt->ofOther = ofOther;
  doubt->ownerId = status.st_uid;
  doubt->directory.assign(directory.view());
  return true;
}

// Takes the first name off the names still to look up.
std::string_view takeName(std::string_view& rest) {
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  const std::size_t end = rest.find('/');
  const std::string_view name = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return name;
}

// The doubt when the names outgrow the room: the walk cannot go on, and a
// path it cannot judge is not one root may use.
void cannotTell(const PosixPath& current, LookupDoubt* doubt) {
  doubt->found = true;
  doubt->ofOther = false;
  doubt->directory.assign(current.view());
}

}  // namespace

void findDoubtOnTheWay(const PosixPath& path, LookupDoubt* doubt) {
  *doubt = LookupDoubt{};
  // The names still to look up live in one of two buffers: a link's text
  // and what followed it are put together in the other one.
  PosixPath names[2];
  int active = 0;
  names[0].assign(path.view());
  std::string_view rest = names[0].view();
  PosixPath current;
  current.assign(rest.starts_with('/') ? "/" : ".");
  PosixPath next;
  int links = 0;
  while (true) {
    if (judged(current, doubt)) return;
    const std::string_view name = takeName(rest);
    if (name.empty()) return;
    if (name == ".") continue;
    next.assign(current.view() == "." ? "" : current.view());
    const bool fits = (next.view().empty() || next.view().ends_with('/') || next.append("/")) && next.append(name);
    if (!fits) return cannotTell(current, doubt);
    struct stat status {};
    if (::lstat(next.c_str(), &status) != 0) return;
    if (S_ISLNK(status.st_mode)) {
      // A link of another user is not gone through: the run's open refuses
      // it, in words of its own.
      if (status.st_uid != 0 || ++links > kMostLinks) return;
      PosixPath& joined = names[1 - active];
      char target[kPathCapacity];
      const ssize_t n = ::readlink(next.c_str(), target, sizeof target - 1);
      if (n <= 0) return;
      const std::string_view text(target, static_cast<std::size_t>(n));
      if (!joined.assign(text) || !joined.append("/") || !joined.append(rest)) return cannotTell(current, doubt);
      active = 1 - active;
      rest = joined.view();
      if (text.starts_with('/')) current.assign("/");
      continue;
    }
    if (!S_ISDIR(status.st_mode)) return;  // the file the path names, or a missing folder for the run to report
    current.assign(next.view());
  }
}

}  // namespace lark
