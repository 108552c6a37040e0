// Run: what one run of a program holds that the text layer works on, the
// I/O code, the stop, the note of the failing step, the name and the console.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "shared/platform/commit_journal.h"
#include "shared/platform/io_codes.h"
#include "shared/platform/journal_scope.h"
#include "shared/text/open_writers.h"
#include "shared/text/run_stop.h"
#include "shared/text/text_file.h"

namespace lark {

// What a failing file step was doing.
enum class FileStep : std::uint8_t {
  Open,            // openForReading
  OpenForWriting,  // openForWriting
  Read,            // a reading step, or the read of a file that is not open
  Write,           // a writing step, or the text passed on at a close
  Finish,          // the close that puts written text in place
  Close,           // closeFile of a file that is not open
  Delete,          // eraseFile
  Lock,            // the setup lock on the working directory
  Complete,        // the commit an interrupted run left in its journal
};

// A file's name as a TextFile held it, NUL-terminated.
struct NoteName {
  char chars[kFileNameCapacity + 1] = {};

  void take(std::string_view name) {
    std::size_t n = name.size() < kFileNameCapacity ? name.size() : kFileNameCapacity;
    std::memcpy(chars, name.data(), n);
    chars[n] = '\0';
  }
  [[nodiscard]] std::string_view view() const { return chars; }
};

// What the latest failing step noted, for the standard-error line of a stop.
struct FailureNote {
  IoCode code = kIoOk;
  FileStep step = FileStep::Open;
  NoteName file;
  NoteName second;  // the pair's other file; empty for one file
  IoCode openFailure = kIoOk;
  char detail[96] = {};  // the token that is no number, or words of the services
  bool detailIsReason = false;
};

// Which setting named a path, for the messages of a stop on it: a file
// ("LARKFILE= in LARK-UPD.CNF"), or a directory and every path below it
// ("BBSMAILDIR= in LARK-UPD.CNF").
struct PathOrigin {
  NoteName path;
  const char* origin = nullptr;  // a fixed text; none while the slot is free
  bool coversBelow = false;
};
inline constexpr int kPathOrigins = 3;

// One run of a program: main builds it over the services it runs on, and
// every step that opens, reads, writes or checks gets it, or reaches it
// through the TextFile it works on. Two runs share nothing.
struct Run {
  constexpr explicit Run(FileServices& services) : services_(&services) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The services every file step of the run goes through.
  [[nodiscard]] FileServices& services() const { return *services_; }
  // Puts other services (a dry run's over these) under the rest of the run.
  void useServices(FileServices& services) { services_ = &services; }

  IoCode pendingCode = kIoOk;  // the code of the latest failing step, 0 when none
  Stop stop;                   // made by a check or a keyboard break; sticks
  bool ending = false;         // the end has begun: console writes start no other
  FailureNote note;
  IoCode reasonCode = kIoOk;  // words from the services for the next note of this code
  char reason[64] = {};
  char programName[16] = "LARK";   // what every standard-error line begins with
  std::int32_t checkProblems = 0;  // the problems a check has reported
  std::int32_t checkHazards = 0;   // and its warnings of later failures or losses
  // An interrupted commit as the run judged it: the spellings of the
  // setup's own files and the journal's steps as last read.
  JournalScope journalScope;
  CommitPlan journalPlan;
  PathOrigin pathOrigins[kPathOrigins];
  TextFile standardInput{*this};
  TextFile standardOutput{*this};  // the console: every report line goes to it
  // The files being written, each abandoned should the run stop before its
  // close.
  OpenWriters openWriters;
  // For a run as root: the command it was started with (the program, -C
  // and the mode), as a shell takes it back, for the runuser line of a
  // stop found once the settings are read; empty for any other run.
  char rootRerun[320] = {};
  bool rootChecking = false;  // that run is --check's

 private:
  FileServices* services_;  // never null
};

}  // namespace lark
