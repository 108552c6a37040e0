// What the user running may do at a path, for --check: the trust rule of
// the run's open (a link, pipe or device of another user is refused), stat,
// faccessat with the effective ids (as the run's own calls are judged), and
// the owner's login name from the user database.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "shared/platform/posix/lookup_walk.h"
#include "shared/platform/posix/posix_error_codes.h"
#include "shared/platform/posix/posix_file_services.h"
#include "shared/platform/posix/symbolic_links.h"
#include "shared/platform/system_commit_files.h"

namespace lark {

namespace {

// The login name of the user id, cut to the room; empty when it has none.
void copyLoginName(uid_t user, char (&name)[32]) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char lines[1024];
  name[0] = '\0';
  if (::getpwuid_r(user, &entry, lines, sizeof lines, &found) != 0 || found == nullptr) return;
  std::strncpy(name, found->pw_name, sizeof name - 1);
  name[sizeof name - 1] = '\0';
}

// Where the path takes root through a directory another user may change.
void noteDoubtOnTheWay(const PosixPath& path, PathAccess* access) {
  LookupDoubt doubt;
  findDoubtOnTheWay(path, &doubt);
  if (!doubt.found) return;
  const std::string_view shown = doubt.directory.view().substr(0, sizeof access->doubtOnTheWay - 1);
  access->doubtOnTheWay[shown.copy(access->doubtOnTheWay, shown.size())] = '\0';
  access->doubtOfOther = doubt.ofOther;
  if (doubt.ofOther) copyLoginName(static_cast<uid_t>(doubt.ownerId), access->doubtOwnerName);
}

}  // namespace

IoCode SystemFileServices::examinePath(const char* path, PathAccess* access) {
  *access = PathAccess{};
  access->known = true;
  const uid_t user = ::geteuid();
  access->userIsSuperuser = user == 0;
  copyLoginName(user, access->userName);
  PosixPath shown;
  if (!posixFromDos(path, &shown)) return kPathNotFound;
  (void)state_.names.spellOnDisk(&shown, PathPurpose::ExistingOrNewFile);
  if (access->userIsSuperuser) noteDoubtOnTheWay(shown, access);
  // stat follows any link and opens no pipe: judged alone, a planted link
  // or pipe would pass here and stop the run with 5.
  (void)sys::takeFailedCallWords(state_.names, nullptr, 0);  // words an earlier call left are not this one's
  PosixPath followed;
  IoCode walk = kIoOk;
  if (!mayOpenThroughLinks(state_.names.failure, shown, &followed, &walk)) {
    access->exists = true;
    access->refused = true;
    const std::size_t n = sys::takeFailedCallWords(state_.names, access->refusal, sizeof access->refusal - 1);
    access->refusal[n] = '\0';
    return kIoOk;
  }
  struct stat status {};
  access->isLink = ::lstat(shown.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
  if (::stat(shown.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kIoOk : ioCodeForErrno(errno);
  }
  access->exists = true;
  access->kind = fileKindOf(status.st_mode);
  access->isDirectory = S_ISDIR(status.st_mode);
  if (!access->isDirectory && !S_ISREG(status.st_mode)) {
    access->notAFile = true;
    state_.names.failure.refusedNonFile(status.st_mode);
    const std::size_t n =
        sys::takeFailedCallWords(state_.names, access->notAFileWords, sizeof access->notAFileWords - 1);
    access->notAFileWords[n] = '\0';
  }
  // A directory takes and loses names with write and search permission.
  const int wanted = access->isDirectory ? W_OK | X_OK : W_OK;
  access->mayWrite = ::faccessat(AT_FDCWD, shown.c_str(), wanted, AT_EACCESS) == 0;
  access->ownerIsUser = status.st_uid == user;
  access->ownerIsSuperuser = status.st_uid == 0;
  // An access list's grants of write to named users and groups are bounded
  // by its mask, which the group bits show: no group bit, no such grant.
  access->othersMayWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  copyLoginName(status.st_uid, access->ownerName);
  return kIoOk;
}

}  // namespace lark
