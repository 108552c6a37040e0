// The system call behind the latest failure a POSIX step gave back, with
// its errno, or what a run refused to follow or read and whose it was: the
// words a stop's message adds to the code, so that a failing commit step
// says which call the file system refused and why, and a refusal names the
// owner. Each services object keeps its own note (in its PosixDoor);
// sys::takeFailedCallWords (system_commit_files.h) gives the words.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "shared/platform/io_codes.h"

namespace lark {

class FailedCallNote {
 public:
  constexpr FailedCallNote() = default;

  // Notes call with the errno it left; gives the code of that errno.
  IoCode failedCall(const char* call);

  // Notes that a file of another user, who alone may read it, was refused
  // (EACCES); gives 5.
  IoCode refusedFileOf(unsigned owner);

  // Notes that a link, pipe, device or socket (of that file type) of another
  // user was not followed or used, or a linked folder not gone through (a
  // directory's mode: its owner's, or one every user may write; see
  // symbolic_links.h).
  void refusedObjectOf(unsigned type, unsigned owner);

  // Notes that a file to be read whole is no regular file (a pipe, a
  // device, a socket, a directory: of that file type), whoever owns it.
  void refusedNonFile(unsigned type);

  // The words of the latest note ("ftruncate failed: Operation not
  // permitted (EPERM)"), written to out (at most capacity characters, their
  // number given back; 0 when nothing is noted). Taken once.
  std::size_t takeWords(char* out, std::size_t capacity);

 private:
  // What was refused: nothing, a call that failed, or a file or an object of
  // another user.
  enum class Refused : unsigned char { Nothing, Call, FileOfOtherUser, ObjectOfOtherUser, NotAFile };

  Refused what_ = Refused::Nothing;
  const char* call_ = nullptr;
  int error_ = 0;
  unsigned owner_ = 0;
  mode_t type_ = 0;  // of the object
};

// Appends the user's name to out from `at` (within capacity), or "user N"
// where the system knows no name; gives the new length.
std::size_t appendUserName(unsigned user, char* out, std::size_t capacity, std::size_t at);

}  // namespace lark
