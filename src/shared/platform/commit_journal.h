// The commit journal "LARK.JNL": the steps of a commit that replaces
// several files, or a file that must be rewritten in place, written down
// and made durable before the first step and removed after the last, so
// that a run cut short at any point is finished by the next run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/platform/io_codes.h"

namespace lark {

inline constexpr char kJournalName[] = "LARK.JNL";
// A temporary's name, on every system: the target's (or its last component,
// in the working directory), this, the process id, and maybe "." and an
// attempt number. The journal's checks know temporaries by it.
inline constexpr char kTemporaryMarker[] = ".LARK-TMP.";
inline constexpr std::size_t kJournalPathCapacity = 4096;  // a POSIX path, NUL included
inline constexpr int kMaxCommitSteps = 4;
// Room for the longest journal: every step with two paths of full length.
inline constexpr std::size_t kJournalCapacity = kMaxCommitSteps * (2 * kJournalPathCapacity + 32) + 64;

// What the working directory holds of a commit a stop cut short.
enum class InterruptedCommit : std::uint8_t {
  None,        // no journal: every earlier commit ended
  Pending,     // a whole journal: the next run finishes it
  Damaged,     // a journal that is not whole (or not one)
  Unreadable,  // a journal that cannot be read
  NotOurs,     // whole, but not one a run of this setup could have written
};

// Why a journal is not ours. The file itself is judged before its steps:
// a journal that another user could have written or put in place is never
// carried out, whatever it says.
enum class JournalDoubt : std::uint8_t {
  None,
  SymbolicLink,    // the name is a symbolic link (on Windows a reparse point)
  NotRegularFile,  // a device, a pipe, a socket
  OtherNames,      // more hard links than its own name
  ForeignOwner,    // owned by a user other than the one running, or root
  OthersMayWrite,  // its group or everyone may write it
  ForeignStep,     // a step names a file that is not one of the setup's own
};

enum class CommitStepKind : std::uint8_t {
  Move,    // rename `from` (the complete new content) over `to`
  Copy,    // write the content of `from` into `to` where it stands, then delete `from`
  Delete,  // delete `to` (the input the commit consumes)
};

struct CommitStep {
  CommitStepKind kind = CommitStepKind::Move;
  char from[kJournalPathCapacity] = {};  // NUL-terminated; empty for Delete
  char to[kJournalPathCapacity] = {};
};

// The whole of one commit, in the order its steps are carried out. Paths
// are the platform's own, as its services opened them, relative to the
// working directory or absolute.
struct CommitPlan {
  CommitStep steps[kMaxCommitSteps];
  int count = 0;

  // Appends a step; false when the plan is full or a path does not fit.
  bool add(CommitStepKind kind, std::string_view from, std::string_view to);
};

// What a look for the journal of an interrupted commit found.
struct JournalFinding {
  InterruptedCommit state = InterruptedCommit::None;
  JournalDoubt doubt = JournalDoubt::None;  // NotOurs: why
  IoCode code = kIoOk;                      // Unreadable: the code of the failing read
  // The steps as the journal holds them, when it reads back whole (it may
  // still be NotOurs); nullptr otherwise. Owned by the services.
  const CommitPlan* plan = nullptr;
  int foreignStep = -1;  // ForeignStep: the first step outside the setup's files
};

// The journal's text for the plan: a first line, one line per step with
// each path given by its length, and a last line with a CRC-32 of all the
// rest. Gives its length, 0 when it does not fit.
std::size_t encodeJournal(const CommitPlan& plan, char* out, std::size_t capacity);

// Reads a journal back; false when it is not one whole journal (cut short,
// changed, or of another format), which the programs call damaged.
bool decodeJournal(const char* bytes, std::size_t length, CommitPlan* plan);

}  // namespace lark
