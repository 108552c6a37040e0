// FileServices: the only door to the operating system's files and its
// date. Abstract so it can be mocked out for tests; the build picks the real
// one (platform/posix/ or platform/win32/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/platform/clock.h"
#include "shared/platform/file_description.h"
#include "shared/platform/io_codes.h"

namespace lark {

class CommitFiles;
struct CommitPlan;
class SystemFileServices;

// An open file as the services know it; meaningful only to the services.
using FileHandle = int;
inline constexpr FileHandle kNoHandle = -1;

// How a line ends on standard error: as the system's own programs end it.
#if defined(_WIN32)
inline constexpr std::string_view kErrorLineEnd = "\r\n";
#else
inline constexpr std::string_view kErrorLineEnd = "\n";
#endif

// What a call on the setup lock asks: a run takes it and keeps it (Take);
// a check or a dry run only looks whether another run holds it (Look); the
// end of every run gives back what it took (Release).
enum class SetupLockUse : std::uint8_t { Take, Look, Release };

// How close() ends a handle opened with create(): its new content takes
// the file's place (Keep), or is dropped and the file keeps what it held
// before (Abandon), as a run does with what it wrote when it stops.
enum class NewContent : std::uint8_t { Keep, Abandon };

// The two parts of the setup lock: the working directory's, and the
// database's, which every setup naming that database shares.
enum class SetupLockPart : std::uint8_t { WorkingDirectory, Database };

// What stands at a path, or is open on a handle, and what the user running
// may do with it, as examine() tells it, changing nothing. Of an open file
// only known, exists, kind and isDirectory are told.
struct PathAccess {
  bool known = false;  // false: these services cannot tell, and the rest is unset
  bool exists = false;
  FileKind kind = FileKind::Other;  // of a path, the file a link leads to
  bool isDirectory = false;
  bool isLink = false;  // the name itself is a symbolic link (what it leads to is what the rest tells)
  // A file: may be written. A directory: may take new names and lose names.
  bool mayWrite = false;
  bool ownerIsUser = false;       // the user running owns it
  bool userIsSuperuser = false;   // the user running is root
  bool ownerIsSuperuser = false;  // root owns it
  // Users other than its owner may write it: its mode gives write to its
  // group or to all (where it carries an access list the group bits are the
  // list's mask, so a named user or group the list lets write counts too).
  bool othersMayWrite = false;
  char ownerName[32] = {};  // the owner's login name; empty when it has none
  char userName[32] = {};   // and the running user's
  // For a run as root alone: the first directory a lookup of the path
  // passes through (each one a name is looked up in, from / or the working
  // directory and through any link, and the path itself when it is a
  // directory) that a user other than root owns or may write, and that
  // owner's login name when it is not root; empty when there is none.
  char doubtOnTheWay[160] = {};
  bool doubtOfOther = false;  // owned by a user other than root (else its mode lets others write)
  char doubtOwnerName[32] = {};
  // What is there is a link, pipe or device the run's open refuses (code
  // 5), and the words the run's stop gives for it.
  bool refused = false;
  char refusal[96] = {};
  // Not refused, but what is there (links followed) is a pipe, a device or
  // a socket: a run's whole-file read of it stops with code 5, and these
  // are its words ("a pipe, not a file").
  bool notAFile = false;
  char notAFileWords[32] = {};
};

// What examine() tells of a file open on a handle, of that kind.
inline PathAccess openFileFacts(FileKind kind) {
  PathAccess facts;
  facts.known = true;
  facts.exists = true;
  facts.kind = kind;
  facts.isDirectory = kind == FileKind::Directory;
  return facts;
}

// What one attempt at the setup lock found.
struct SetupLockAttempt {
  bool heldElsewhere = false;  // another run holds `part`
  bool notAFile = false;       // the lock file of `part` is a link, a pipe, a device or a directory
  bool manyNames = false;      // (with notAFile) a regular file with other names: a hard link
  bool notAsMade = false;      // (with notAFile) not empty, or open to more users than a run opens it to
  // The lock file of `part` belongs to a user who may not run the setup
  // (ownerName): it is not used, since whoever may open it may hold it.
  bool notOurs = false;
  bool ownerRunning = false;  // (with notOurs) and the file is locked now: a run of that user at work
  // The database's part is the database itself (no lock file can be made
  // beside it), which users who may not change it may read: any of them
  // may hold the lock and keep every run out.
  bool openToReaders = false;
  SetupLockPart part = SetupLockPart::WorkingDirectory;
  char ownerName[32] = {};
};

// What a file is opened for reading for. A message is read for what it
// holds now, even where it is a pipe or a device the run trusts (a pipe
// then gives what it holds at once). A file a run reads whole, and most of
// them it rewrites from what it read, must be a regular file: a pipe would
// give part of it, so that the rewrite loses the rest, and a device may
// never end; anything else is refused (5) before a byte is read.
enum class ReadUse : std::uint8_t { AsItComes, WholeFile };

// Takes the names that listDirectory gives, one call per entry.
class NameVisitor {
 public:
  virtual void visit(std::string_view name) = 0;

  // The names the visitor wants, when it wants no others: the services may
  // then look each one up under every spelling its letters allow, where
  // that costs less than reading a large directory whole. Either way every
  // entry that matches one of them ignoring case is visited (with others
  // too, when the directory was read whole). Gives how many names it put
  // in `names`, at most `capacity`; 0, the default, wants every entry.
  virtual std::size_t soughtNames(std::string_view* /*names*/, std::size_t /*capacity*/) { return 0; }
  // Told, before the first visit, when the sought names were looked up
  // rather than the directory read whole.
  virtual void lookingUpOnly() {}

 protected:
  NameVisitor() = default;
  NameVisitor(const NameVisitor&) = default;
  NameVisitor& operator=(const NameVisitor&) = default;
  ~NameVisitor() = default;
};

class FileServices {
 public:
  FileServices() = default;
  FileServices(const FileServices&) = delete;
  FileServices& operator=(const FileServices&) = delete;
  virtual ~FileServices() = default;

  // The process's standard streams, the same three handles on all
  // services; close() leaves them open. Standard error takes the messages
  // of a stop, each line in one write(); a write there waits as long as it
  // must, stop or no stop.
  [[nodiscard]] static constexpr FileHandle standardInput() { return 0; }
  [[nodiscard]] static constexpr FileHandle standardOutput() { return 1; }
  [[nodiscard]] static constexpr FileHandle standardError() { return 2; }

  // Paths are in DOS syntax as the programs hold them (backslashes allowed,
  // upper and lower case not distinguished for files that exist).
  // REQUIRES: path is NUL-terminated and not empty.

  // Opens an existing file for reading. A directory is refused with 5, and
  // for a whole-file read anything but a regular file (ReadUse).
  virtual IoCode openExisting(const char* path, FileHandle* handle, ReadUse use = ReadUse::AsItComes) = 0;

  // Opens the file for writing, creating it or leaving it to be emptied.
  // Its old content stays intact until close() succeeds, wherever the
  // platform allows that; a read-only file or a directory gives 5. When
  // copyOf is a handle open for reading, the new content is a copy of that
  // file and takes its permission bits, as a copy should, where the system
  // has them.
  virtual IoCode create(const char* path, FileHandle* handle, FileHandle copyOf = kNoHandle) = 0;

  // Reads up to capacity bytes into the caller's buffer; 0 bytes at the end.
  virtual IoCode read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) = 0;

  // Writes all count bytes. A disk file that takes fewer gives 101; for a
  // character device a short write counts as success.
  virtual IoCode write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) = 0;

  // Ends the use of a handle. For a file opened with create() this is where
  // the new content replaces the old, durably; after a failed write on the
  // handle the old content is kept and that write's code is given again.
  // With NewContent::Abandon nothing is replaced, whatever was written: the
  // file keeps what it held before, no temporary stays, and 0 is given (a
  // caller that abandons has nothing left to do about a failure). With
  // pending, for a commit of several files (paired_commit.h), a new content
  // kept that waits apart from its file (services whose commitFiles() keep
  // a journal) is made durable and left where it waits, the handle ended
  // all the same, and the step that puts it in place is added to *pending
  // for the commit to carry out; any other file closes as without it. On a
  // failure its new content is gone and *pending is as it was.
  virtual IoCode close(FileHandle handle, NewContent end = NewContent::Keep, CommitPlan* pending = nullptr) = 0;

  // Deletes the named file. With pending, where close() left new contents
  // waiting in it, the file is found and judged as for its deletion, and
  // that deletion is added to *pending as the commit's last step instead;
  // services that leave nothing waiting delete it at once.
  virtual IoCode remove(const char* path, CommitPlan* pending = nullptr) = 0;

  // Gives the name of every entry of the directory the path names (found
  // as a file's directories are found, without regard to case), "." and
  // ".." left out, in no set order (or only those the visitor seeks, see
  // NameVisitor::soughtNames). Gives 0 once every name was given; 3
  // when there is no such directory; any other code when it could not be
  // read, in which case the names given so far are not the whole listing.
  virtual IoCode listDirectory(const char* path, NameVisitor& visitor) = 0;

  // Passes what the handle has written to the storage device.
  virtual IoCode sync(FileHandle handle) = 0;

  // The one question these services answer of a file. Of the file open
  // on handle, when it is not kNoHandle (a standard stream included): what
  // the system tells of it with one look at it (PathAccess says which
  // parts), as for each file a run writes; a code other than 0 when it
  // cannot say, as for a handle not open. Of what stands at path
  // otherwise (found as a file's directories are found, without regard to
  // case), for a check and for the judgement of a run as root whether its
  // setup is root's: what is there and what the user running may do there;
  // 0 also when nothing is there (exists false), or the code of a refusal
  // to look. This default, for files that live in memory, cannot
  // tell (known false) of a path, nor of a handle.
  virtual IoCode examine(FileHandle handle, const char* path, PathAccess* facts);
  // examine()'s questions, as the runs ask them. True for the console and
  // other character devices.
  [[nodiscard]] bool isCharacterDevice(FileHandle handle);
  IoCode examineAccess(const char* path, PathAccess* access) { return examine(kNoHandle, path, access); }

  // The lock of the setup in the current directory: one program at a time
  // works with its settings, "LARK-UPD.NXT", the age files and the
  // database they name, and one run at a time with that database, from
  // whichever directory. Take and Look make one attempt, without waiting:
  // *attempt tells whether another process holds the lock, and which part
  // of it. With Take the lock, once taken, stays until Release or the end
  // of the process, however it ends; with Look nothing is created and
  // nothing held. databasePath may be empty (no usable setting): the
  // working directory's part alone. Once a run has taken the lock, the
  // files that create() makes anew (not those it rewrites) are readable by
  // no more users than the database is, as the run finds it.
  // Release gives the lock back at the end of a run, removing what taking
  // it made: the run's last call, after it has closed every file it wrote;
  // it looks at neither databasePath nor attempt (nullptr for both will
  // do) and gives 0. This default, for files that live in memory, takes
  // the lock at once, has no modes to keep and nothing to give back.
  virtual IoCode setupLock(SetupLockUse use, const char* databasePath, SetupLockAttempt* attempt);

  // The clock of these services: the system's, or the one that stands in
  // for it with files that stand in for the system's (clock.h).
  virtual Clock& clock() = 0;
  // clock()'s, as the runs ask for them.
  void pause(std::uint32_t milliseconds) { clock().pause(milliseconds); }
  [[nodiscard]] std::uint16_t currentMonth() { return clock().currentMonth(); }

  // The steps of the commits these services make, through which the
  // journal "LARK.JNL" is written, and one that a stop left found and
  // finished (commit_runner.h): the system's own services' steps, also for
  // services over them (a dry run's). Services whose files live in memory
  // keep no journal: nullptr.
  [[nodiscard]] CommitFiles* commitFiles() const;

  // False for services that change no file, a dry run's: a run on them
  // neither finishes an interrupted commit nor waits for another run.
  [[nodiscard]] bool changesFiles() const { return changesFiles_; }

  // The path the system is asked for when a call names path, as a message
  // shows it (after the lookup that ignores case, say). Writes at most
  // capacity characters to out and gives their number. No call of the
  // services: the system's own services spell it, for services over them
  // too; services whose files live in memory give path as it is.
  std::size_t systemPath(const char* path, char* out, std::size_t capacity);

  // Makes the directory at path (as the system writes paths, not a DOS
  // path) the working directory, where both programs find their settings
  // and keep their working files. Gives 0, or 3 when it is missing or no
  // directory, or the code of another refusal. This default, for files that
  // live in memory, knows no other directory: 3.
  virtual IoCode changeWorkingDirectory(const char* path);

  // Words that say more than the code of the failure a call just gave
  // back: the system call a commit step met and the system's reason, or
  // what a run would not follow. Services note them as they fail; the
  // message of the stop takes them, for that code only, and once.
  void noteFailureWords(IoCode code, std::string_view words);
  [[nodiscard]] std::string_view takeFailureWords(IoCode code);

 protected:
  // For services that change no file (a dry run's), and those over them.
  explicit FileServices(bool changesFiles) : changesFiles_(changesFiles) {}
  // For the system's own services, which spell the paths the system is
  // asked for.
  explicit constexpr FileServices(SystemFileServices& system) : system_(&system) {}

  // Services that hand their calls to others keep the words there, and
  // spell paths as those do.
  void standOver(FileServices& inner) {
    wordsHolder_ = &inner;
    system_ = inner.system_;
  }

  // path as it is, at most capacity characters of it: systemPath() of
  // services whose files live in memory.
  static std::size_t pathAsWritten(const char* path, char* out, std::size_t capacity);

 private:
  bool changesFiles_ = true;
  // The system's own services, below any others: they spell paths and keep
  // the journal's steps.
  SystemFileServices* system_ = nullptr;
  static constexpr std::size_t kFailureWordsCapacity = 96;

  FileServices* wordsHolder_ = this;
  IoCode wordsCode_ = kIoOk;
  std::size_t wordsLength_ = 0;
  char words_[kFailureWordsCapacity] = {};
};

// The operating system's own services, of the platform the build is for;
// each platform's services file defines it.
FileServices& platformFileServices();

}  // namespace lark
