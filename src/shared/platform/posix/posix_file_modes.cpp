// The modes of new files and of copies, and the file services' two calls
// that set them: the database whose privacy the run keeps, and the mode of
// a copy.
#include "shared/platform/posix/posix_file_modes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shared/platform/posix/case_blind_names.h"
#include "shared/platform/posix/posix_file_services.h"

namespace lark {

namespace {

constexpr mode_t kOrdinaryNewFile = 0666;  // less the umask, as for any new file
constexpr mode_t kOthersBits = 0066;       // what group and others may be kept from
constexpr mode_t kOwnerReadWrite = 0600;

constexpr mode_t kGroupBits = 0070;

}  // namespace

void giveGroup(int fd, gid_t group) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_gid == group || (info.st_mode & kGroupBits) == 0) return;
  if (::fchown(fd, static_cast<uid_t>(-1), group) == 0) return;
  (void)::fchmod(fd, info.st_mode & 07777 & ~kGroupBits);
}

void NewFilePrivacy::giveDatabaseGroup(int fd) const {
  if (followsGroup_) giveGroup(fd, databaseGroup_);
}

mode_t NewFilePrivacy::newFileMode() const { return kOrdinaryNewFile & ~withheld_; }

mode_t copyMode(mode_t sourceMode) { return (sourceMode & 0777) | kOwnerReadWrite; }

void NewFilePrivacy::followDatabase(mode_t databaseMode, gid_t databaseGroup) {
  withheld_ = ~databaseMode & kOthersBits;
  databaseGroup_ = databaseGroup;
  followsGroup_ = true;
}

void NewFilePrivacy::followNoDatabase() {
  withheld_ = 0;
  followsGroup_ = false;
}

void SystemFileServices::followPrivacyOf(const char* databasePath) {
  NewFilePrivacy& privacy = state_.names.privacy;
  privacy.followNoDatabase();
  if (databasePath[0] == '\0') return;
  PosixPath path;
  struct stat info {};
  int error = 0;
  IoCode code = state_.names.reach(
      databasePath, PathPurpose::ExistingFile, &path,
      // Through a link: the database itself.
      [&](const PosixPath& tried) { return ::stat(tried.c_str(), &info) == 0 ? 0 : errno; }, &error);
  if (code == kIoOk && error == 0 && S_ISREG(info.st_mode)) {
    privacy.followDatabase(info.st_mode, info.st_gid);
  }
}

void SystemFileServices::giveModeOf(FileHandle source, FileHandle target) {
  SystemOpenFile* from = state_.files.find(source);
  SystemOpenFile* to = state_.files.find(target);
  struct stat info {};
  if (from == nullptr || to == nullptr || ::fstat(from->fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  // Best effort: a file we may not change keeps its mode, as it keeps its
  // owner.
  if (to->currentUse() == FileUse::Replacement) {
    (void)::fchmod(to->fd, copyMode(info.st_mode));
    giveGroup(to->fd, info.st_gid);  // the group bits for the same users
  } else if (to->currentUse() == FileUse::Staged) {
    (void)::chmod(to->target.c_str(), copyMode(info.st_mode));  // copied into the file where it stands
    struct stat target {};
    if (::stat(to->target.c_str(), &target) == 0 && target.st_gid != info.st_gid &&
        ::chown(to->target.c_str(), static_cast<uid_t>(-1), info.st_gid) != 0) {
      (void)::chmod(to->target.c_str(), copyMode(info.st_mode) & ~kGroupBits);
    }
  }
}

}  // namespace lark
