// The decision of a commit, carrying it out through its journal, and
// finishing one that a stop cut short. The order is the same on every
// platform; the platform gives the file steps.
#pragma once

#include <cstddef>
#include <span>

#include "shared/platform/commit_journal.h"
#include "shared/platform/io_codes.h"
#include "shared/platform/journal_scope.h"

namespace lark {

// The file steps of a commit on one platform, on the paths its services
// hold. Each step is durable when it returns 0.
class CommitFiles {
 public:
  CommitFiles() = default;
  CommitFiles(const CommitFiles&) = delete;
  CommitFiles& operator=(const CommitFiles&) = delete;
  virtual ~CommitFiles() = default;

  // Whether from holds the new content of a step that is still to be done
  // on target: a regular file of its own (no link, no device) that the user
  // running, root or the target's owner made. Anything else in its place
  // was not made by a run, and the step counts as done.
  [[nodiscard]] virtual bool holdsNewContent(const char* from, const char* to) = 0;
  // Renames from over to, replacing it.
  virtual IoCode move(const char* from, const char* to) = 0;
  // Writes the content of from into to where it stands (creating it when
  // needed), makes it durable, then deletes from.
  virtual IoCode copyInto(const char* from, const char* to) = 0;
  // Deletes the file; one that is gone already counts as deleted.
  virtual IoCode erase(const char* path) = 0;
  // Makes the directory entries of the file's directory durable, with
  // every entry an earlier rename left owed (oweDirectorySync).
  IoCode syncDirectoryOf(const char* path);
  // Whether both files' entries stand in one directory, which one sync of
  // it makes durable.
  [[nodiscard]] virtual bool shareDirectory(const char* first, const char* second) = 0;
  // Puts the journal in place: written whole and synced beside its name,
  // then renamed to it. It is in place exactly when this gives 0; its
  // directory entry is made durable as the commit's first step.
  virtual IoCode writeJournal(const char* bytes, std::size_t length) = 0;
  // Reads the whole journal; 2 when there is none. The file itself is
  // judged first, without following a link: *doubt says why it cannot be
  // ours (its bytes are read all the same where it can be read safely, for
  // a check to show), None when it may be.
  virtual IoCode readJournal(char* bytes, std::size_t capacity, std::size_t* length, JournalDoubt* doubt) = 0;
  // Deletes the journal. Its entry is not synced: a journal that a crash
  // brings back names steps done already, which the next run passes over.
  IoCode removeJournal() { return erase(kJournalName); }
  // Adds to scope each spelling under which a commit writes the file that
  // path (a DOS path, as the programs hold it) names into the journal. This
  // default adds the path as it is.
  virtual void addSpellings(const char* path, JournalScope& scope);
  // The system call whose failure a step gave back last, and the system's
  // reason ("ftruncate failed: Operation not permitted (EPERM)"), written to
  // out (at most capacity characters; their number given back). Taken once.
  // This default knows none: 0.
  virtual std::size_t takeFailureWords(char* out, std::size_t capacity);

  // Where the journal's text is put together or read back, in the files'
  // own fixed storage: one commit at a time is written or read.
  std::span<char, kJournalCapacity> journalText() { return journalText_; }
  // The plan of the one commit under way, in the same storage.
  CommitPlan& plan() { return plan_; }

  // The directory sync that makes a lone rename's entry durable, owed
  // rather than made at once: the next directory sync makes it (one sync
  // when both entries stand in one directory, and the owed one first when
  // not), and payOwedSync at the latest, before the setup lock is given
  // back or the working directory changes. A backup renamed into place just
  // before a journaled commit in its directory is thus synced with the
  // journal's entry, and every sync still leaves all earlier renames
  // durable. Each gives 0 or the code of a sync that failed.
  IoCode oweDirectorySync(const char* path);
  IoCode payOwedSync();

 protected:
  // The system's sync of the directory that holds path.
  virtual IoCode syncDirectoryNow(const char* path) = 0;

 private:
  bool owes_ = false;
  char owed_[kJournalPathCapacity] = {};  // the renamed file, when owes_
  char journalText_[kJournalCapacity] = {};
  CommitPlan plan_;
};

// The decision of a commit whose new contents are all durable and wait
// (close() left them in plan): one move alone is a rename, its directory
// sync owed; anything else is decided by the journal and carried out. A
// failure before the decision erases every new content and leaves every
// target as it was; after it, the journal stays for the next run.
IoCode commitPending(CommitFiles& files, const CommitPlan& plan);

// Erases the new contents the plan's moves and copies would have put in
// place: a commit given up before its decision.
void discardPending(CommitFiles& files, const CommitPlan& plan);

// The commit's decision: the journal in place. Before this returns 0
// nothing of the plan has been done; a failure leaves every target as it
// was (the caller discards the new contents). After it, the commit is
// carried out, by this run or the next.
IoCode writeCommitJournal(CommitFiles& files, const CommitPlan& plan);

// Whether the steps are carried out for the first time, right after the
// journal was written, or again by a later run, which finds some done.
enum class CommitPass : std::uint8_t { First, Again };

// Carries out the steps of a plan whose journal is in place, then removes
// the journal. On the pass Again a move or a copy whose new content is gone
// was done before and is passed over. A failure leaves the journal for the
// next run to finish.
IoCode carryOutCommit(CommitFiles& files, const CommitPlan& plan, CommitPass pass);

// Reads the journal left by a stop into plan and judges it: Pending only
// when the file is one this user's runs made and every step lies within
// scope. Nothing is carried out.
JournalFinding findInterruptedCommit(CommitFiles& files, CommitPlan* plan, const JournalScope& scope);

// Reads and judges the journal once more, so that the steps carried out are
// those judged, and when it is Pending carries out its steps again
// (CommitPass::Again) and removes it. 0 when there is none; the read's code
// when it cannot be read; 5 when it is not Pending.
IoCode finishInterruptedCommit(CommitFiles& files, CommitPlan* plan, const JournalScope& scope);

}  // namespace lark
