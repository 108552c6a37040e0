// How private the files of a run are: a file made anew is readable by no
// more users than the run's database, and a copy of the database takes the
// database's own mode. The one place that decides a new file's mode.
#pragma once

#include <sys/types.h>

#include <cerrno>

namespace lark {

// What a file system that keeps no owners or modes (FAT, or a FUSE driver
// of it) answers when they are set. fchmod of a file of our own fails with
// EPERM only there.
inline bool keepsNoOwners(int error) { return error == ENOSYS || error == ENOTSUP; }  // EOPNOTSUPP is ENOTSUP on Linux
inline bool keepsNoModes(int error) { return keepsNoOwners(error) || error == EPERM; }

// The mode of a copy of a file of that mode: its permission bits, with
// reading and writing for the owner, who rewrites the copy next time.
mode_t copyMode(mode_t sourceMode);

// Gives the open file the group, so that the group bits of its mode mean
// the same users; where the system does not let us (a group the user is
// not in), takes the group's bits away instead.
void giveGroup(int fd, gid_t group);

// How private the files that one services object makes anew are: as
// private as the database it follows, once a run has taken the setup lock.
class NewFilePrivacy {
 public:
  constexpr NewFilePrivacy() = default;

  // The mode a file made anew is created with (the umask still applies):
  // 0666, less the read and write bits for group and others that the
  // database withholds.
  [[nodiscard]] mode_t newFileMode() const;

  // Makes newFileMode() and giveDatabaseGroup follow a database of that
  // mode and group; none (a database not there yet) limits nothing.
  void followDatabase(mode_t databaseMode, gid_t databaseGroup);
  void followNoDatabase();

  // giveGroup with the database's group, for a file made anew while a
  // database is followed; nothing otherwise.
  void giveDatabaseGroup(int fd) const;

 private:
  mode_t withheld_ = 0;  // the group and other bits that the database withholds
  gid_t databaseGroup_ = 0;
  bool followsGroup_ = false;  // while there is a database
};

}  // namespace lark
