// The modes of new files and of copies, and the file services' two calls
// that set them: the database whose privacy the run keeps, and the mode of
// a copy.
#include "shared/platform/posix/posix_file_modes.h"

#include <sys/stat.h>

#include <cerrno>

#include "shared/platform/posix/dos_path.h"
#include "shared/platform/posix/posix_file_services.h"

namespace lark {

namespace {

constexpr mode_t kOrdinaryNewFile = 0666;  // less the umask, as for any new file
constexpr mode_t kOthersBits = 0066;       // what group and others may be kept from
constexpr mode_t kOwnerReadWrite = 0600;

// The group and other bits that the run's database withholds.
mode_t gWithheld = 0;

}  // namespace

mode_t newFileMode() { return kOrdinaryNewFile & ~gWithheld; }

mode_t copyMode(mode_t sourceMode) { return (sourceMode & 0777) | kOwnerReadWrite; }

void followDatabaseMode(mode_t databaseMode) { gWithheld = ~databaseMode & kOthersBits; }

void followNoDatabase() { gWithheld = 0; }

void SystemFileServices::followPrivacyOf(const char* databasePath) {
  followNoDatabase();
  PosixPath path;
  if (databasePath[0] == '\0' || !posixFromDos(databasePath, &path)) return;
  struct stat info {};
  int result = ::stat(path.c_str(), &info);  // through a link: the database itself
  if (result != 0 && errno == ENOENT && resolveCase(state_.listings, &path, PathPurpose::ExistingFile) == kIoOk) {
    result = ::stat(path.c_str(), &info);
  }
  if (result == 0 && S_ISREG(info.st_mode)) followDatabaseMode(info.st_mode);
}

void SystemFileServices::giveModeOf(FileHandle source, FileHandle copy) {
  OpenFile* from = state_.files.find(source);
  OpenFile* to = state_.files.find(copy);
  struct stat info {};
  if (from == nullptr || to == nullptr || ::fstat(from->fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  // Best effort: a file we may not change keeps its mode, as it keeps its
  // owner.
  if (to->currentUse() == FileUse::Replacement) {
    (void)::fchmod(to->fd, copyMode(info.st_mode));
  } else if (to->currentUse() == FileUse::Staged) {
    (void)::chmod(to->target.c_str(), copyMode(info.st_mode));  // copied into the file where it stands
  }
}

}  // namespace lark
