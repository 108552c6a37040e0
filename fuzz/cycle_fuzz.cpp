// Fuzzes a whole cycle: LARK-UPD and then LARK-AGE, run in this process on
// an in-memory directory built from the input (database, ages, seen flags,
// a run of message files). Each program gives its end back here as a value,
// and the run is finished without ending the process. Each program also
// runs as --check and as --dry-run on the same files first. The directories
// keep their storage from input to input, so a cycle allocates nothing once
// warm. Checked:
// - the update run completes, or stops with 1 exactly when the database
//   would be misread as DOS text (a line feed without a CR before it ahead
//   of the first Ctrl-Z, or text after that), touching nothing; a complete
//   run leaves a start marker line and one seen flag per entry line after
//   it, and a rescan of the same messages adds no entry line;
// - the ageing run either stops on a bad number before touching anything
//   or leaves the header, a subsequence of the entry lines, one age per
//   kept line, and no seen flags or scratch file;
// - a check changes no file and says a run would work exactly when the run
//   then ends with 0; a dry run changes no file and prints the run's whole
//   console and the line that says so.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ageing/ageing_check.h"
#include "ageing/ageing_run.h"
#include "memory_directory.h"
#include "memory_file.h"
#include "shared/platform/process_events.h"
#include "shared/run/dry_run_services.h"
#include "shared/text/bounded_string.h"
#include "shared/text/io_error.h"
#include "update/update_check.h"
#include "update/update_run.h"

// The harness's own code is left out of the coverage that guides the
// fuzzer: its branches and comparisons tell nothing new about the programs,
// whose own code is all instrumented, and tracing them costs time on every
// input. The library's templates (std::string_view's find, std::vector,
// std::equal) are not inlined into code built so, and their copies out of
// line are traced: the harness does its own few steps on text instead, and
// compares without memcmp, whose interception would hand its comparisons to
// the fuzzer as the programs'.
// Nor are its own loads and stores checked by AddressSanitizer: what it
// finds is a fault of the programs, whose code is all checked; the bytes it
// hands them or takes from them pass through memcpy, whose interception
// checks both ends still, and its storage is the sanitizer's heap.
#pragma clang attribute push(__attribute__((no_sanitize("coverage", "address"))), apply_to = function)

namespace {

using namespace lark;
using fuzzing::MemoryDirectory;
using fuzzing::require;
using fuzzing::sameText;

// The month of the in-memory date, as a test sets it: the input's ages file
// brings whatever month it names, so one month serves every cycle.
constexpr std::uint16_t kMonth = 7;
constexpr std::string_view kMonthText = "7";

// The services each run is built over, before runOn puts the input's
// directory under it: a call here is a step of a run that went around its
// directory, towards the disk of whoever runs the fuzzer: a crash to
// report, before it touches anything.
class UnreachableServices final : public FileServices {
 public:
  IoCode openExisting(const char* /*path*/, FileHandle* /*handle*/, ReadUse /*use*/) override { __builtin_trap(); }
  IoCode create(const char* /*path*/, FileHandle* /*handle*/, FileHandle /*copyOf*/) override { __builtin_trap(); }
  IoCode read(FileHandle /*handle*/, std::uint8_t* /*buffer*/, std::size_t /*capacity*/,
              std::size_t* /*bytesRead*/) override {
    __builtin_trap();
  }
  IoCode write(FileHandle /*handle*/, const std::uint8_t* /*bytes*/, std::size_t /*count*/) override {
    __builtin_trap();
  }
  IoCode close(FileHandle /*handle*/, NewContent /*end*/, CommitPlan* /*pending*/) override { __builtin_trap(); }
  IoCode remove(const char* /*path*/, CommitPlan* /*pending*/) override { __builtin_trap(); }
  IoCode listDirectory(const char* /*path*/, NameVisitor& /*visitor*/) override { __builtin_trap(); }
  IoCode sync(FileHandle /*handle*/) override { __builtin_trap(); }
  IoCode examine(FileHandle /*handle*/, const char* /*path*/, PathAccess* /*facts*/) override { __builtin_trap(); }
  Clock& clock() override { __builtin_trap(); }
};

// Each program on a run of its own, in static storage as main holds it, and
// every run of it started afresh on that storage, over the directory of the
// input (runOn puts it under the run).
UnreachableServices& unreachable() {
  static UnreachableServices services;
  return services;
}
UpdateRun& updateRun() {
  static UpdateRun run(unreachable());
  return run;
}
AgeingRun& ageingRun() {
  static AgeingRun run(unreachable());
  return run;
}
Stop updateProgram(Run& /*run*/) { return runUpdate(updateRun()); }
Stop ageingProgram(Run& /*run*/) { return runAgeing(ageingRun()); }
Stop updateCheck(Run& /*run*/) { return checkUpdateSetup(updateRun()); }

// Runs one program to its end and gives its exit status. Each run starts
// as main starts it, but for the handling of breaks and signals, which
// LLVMFuzzerInitialize puts in place once for the process.
template <typename Program>
int runToEnd(Run& run, Program program) {
  startRun(run);
  return finishRun(run, program(run));
}

enum class Mode : std::uint8_t { Real, DryRun };

// Runs the program on a copy of the start files in `into`, which keeps the
// files and the console the run left; gives the run's exit status.
template <typename Program>
int runOn(Run& run, const MemoryDirectory& start, MemoryDirectory& into, Program program, Mode mode) {
  static DryRunStore store;
  into.copyFrom(start);
  run.useServices(into);
  if (mode == Mode::Real) return runToEnd(run, program);
  DryRunServices dry(into, store, run);
  run.useServices(dry);
  const int status = runToEnd(run, program);
  run.useServices(into);  // the dry run's services end here
  return status;
}

// The directories of one cycle, kept from input to input with the room
// their files took.
struct Directories {
  MemoryDirectory start;
  MemoryDirectory checked;
  MemoryDirectory dry;
  MemoryDirectory updated;
  MemoryDirectory aged;
};

Directories& directories() {
  static Directories all;
  return all;
}

// The bytes of text from `at` on, `count` of them at most.
std::string_view partOf(std::string_view text, std::size_t at, std::size_t count) {
  if (at > text.size()) at = text.size();
  if (count > text.size() - at) count = text.size() - at;
  return {text.data() + at, count};
}

// Where the byte c first is in text from `at` on, or text's size.
std::size_t positionOf(std::string_view text, char c, std::size_t at = 0) {
  for (; at < text.size(); ++at) {
    if (text[at] == c) return at;
  }
  return text.size();
}

// Whether pattern is in text.
bool holds(std::string_view text, std::string_view pattern) {
  for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
    if (sameText(partOf(text, at, pattern.size()), pattern)) return true;
  }
  return false;
}

// A dry run's console: the run's whole console, then the note and its line end.
bool isDryRunConsole(std::string_view dry, std::string_view real) {
  return dry.size() == real.size() + kDryRunNote.size() + 2 && sameText(partOf(dry, 0, real.size()), real) &&
         sameText(partOf(dry, real.size(), kDryRunNote.size()), kDryRunNote) &&
         sameText(partOf(dry, dry.size() - 2, 2), "\r\n");
}

// A check and a dry run of the program on the files, held against a real
// run, whose files and console `real` keeps; gives the real run's status.
template <typename Program, typename Check>
int runAllWays(Run& run, const MemoryDirectory& start, MemoryDirectory& real, Program program, Check check) {
  Directories& scratch = directories();
  const int checked = runOn(run, start, scratch.checked, check, Mode::Real);
  const int dry = runOn(run, start, scratch.dry, program, Mode::DryRun);
  const int status = runOn(run, start, real, program, Mode::Real);
  require(scratch.checked.sameFilesAs(start) && (checked == 0 || checked == 1));
  require((checked == 0) == (status == 0));
  require(scratch.dry.sameFilesAs(start) && dry == status);
  require(isDryRunConsole(scratch.dry.console(), real.console()));
  return status;
}

// The file's content; the file must be there.
std::string_view contentOf(const MemoryDirectory& directory, std::string_view path) {
  const fuzzing::Bytes* content = directory.find(path);
  require(content != nullptr);
  return content->view();
}

// The lines of a file, in room that stays for the next input.
class Lines {
 public:
  Lines() : items_(new std::string_view[kRoom]) {}
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;
  ~Lines() { delete[] items_; }

  void clear() { count_ = 0; }
  void add(std::string_view line) {
    if (count_ == room_) grow();
    items_[count_++] = line;
  }
  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] std::string_view operator[](std::size_t i) const { return items_[i]; }

 private:
  static constexpr std::size_t kRoom = 4096;  // more than a cycle's files hold

  void grow() {
    auto* more = new std::string_view[room_ * 2];
    for (std::size_t i = 0; i < count_; ++i) more[i] = items_[i];
    delete[] items_;
    items_ = more;
    room_ *= 2;
  }

  std::string_view* items_;
  std::size_t count_ = 0;
  std::size_t room_ = kRoom;
};

// The lines of a rewritten file, which ends every line with CR LF.
void splitLines(std::string_view text, Lines& lines) {
  lines.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = positionOf(text, '\r', at);
    require(end + 1 < text.size() && text[end + 1] == '\n');
    lines.add(partOf(text, at, end - at));
    at = end + 2;
  }
}

// Whether a line is the marker line: the marker within the line's first
// 81 characters, the part of a header line a run reads (the rest is copied).
bool isMarkerLine(std::string_view line) { return holds(partOf(line, 0, lark::kLineLength), "#***START"); }

// The position of the first line after the marker line (or the line count).
std::size_t entriesStart(const Lines& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (isMarkerLine(lines[i])) return i + 1;
  }
  return lines.size();
}

bool hasMarker(const Lines& lines) {
  return entriesStart(lines) < lines.size() || (lines.size() > 0 && isMarkerLine(lines[lines.size() - 1]));
}

// The rule of the text guard: a line feed without a CR before it anywhere
// before the first Ctrl-Z, or anything but padding after it.
bool misreadAsDosText(std::string_view text) {
  const std::size_t mark = positionOf(text, '\x1a');
  for (std::size_t i = 0; i < mark; ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
  }
  for (std::size_t i = mark; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\x1a' && c != '\0' && c != '\r' && c != '\n' && c != ' ') return true;
  }
  return false;
}

// A complete update run: the marker line is there, and one flag per entry
// line after it. Gives the number of entry lines.
std::size_t checkUpdate(const MemoryDirectory& files) {
  static Lines database;
  static Lines flags;
  splitLines(contentOf(files, "ADDRESS.TXT"), database);
  splitLines(contentOf(files, "LARK-AGE.DAT"), flags);
  require(hasMarker(database));
  const std::size_t entries = database.size() - entriesStart(database);
  require(entries == flags.size());
  for (std::size_t i = 0; i < flags.size(); ++i)
    require(flags[i].size() == 1 && (flags[i][0] == '0' || flags[i][0] == '1'));
  require(files.find("LARK-UPD.NXT") != nullptr);
  return entries;
}

void checkAgeing(int status, const MemoryDirectory& files, const MemoryDirectory& before) {
  static constexpr const char* kUntouched[] = {"ADDRESS.TXT", "LARK-AGE.DAT", "LARK-AGE.SYS"};
  require(status == 0 || status == 106 || status == 1);
  require(files.find("LARK-AGE.NEW") == nullptr);
  if (status != 0) {
    // A value that is no number, or a database it would misread: the stop
    // comes before any file but the scratch file changes.
    for (const char* name : kUntouched) {
      const fuzzing::Bytes* after = files.find(name);
      const fuzzing::Bytes* was = before.find(name);
      require((after == nullptr) == (was == nullptr));
      require(after == nullptr || *after == *was);
    }
    return;
  }
  require(files.find("LARK-AGE.DAT") == nullptr);
  static Lines old;
  static Lines pruned;
  static Lines ages;
  splitLines(contentOf(before, "ADDRESS.TXT"), old);
  splitLines(contentOf(files, "ADDRESS.TXT"), pruned);
  require(hasMarker(pruned));
  const std::size_t header = entriesStart(old);
  require(pruned.size() >= header);
  for (std::size_t i = 0; i < header; ++i) require(sameText(old[i], pruned[i]));
  std::size_t next = header;
  for (std::size_t i = header; i < pruned.size(); ++i) {
    while (next < old.size() && !sameText(old[next], pruned[i])) ++next;
    require(next < old.size());
    ++next;
  }
  splitLines(contentOf(files, "LARK-AGE.SYS"), ages);
  require(ages.size() > 0 && sameText(ages[0], kMonthText));
  require(ages.size() - 1 == pruned.size() - header);
}

// The input's pieces: the first byte is the age limit, then NUL-separated
// pieces (the database, the ages file, the seen flags, the message files
// from number 100 on), seventeen at most; a NUL that starts the
// seventeenth ends the input.
constexpr std::size_t kPieces = 17;

struct Pieces {
  std::string_view piece[kPieces];
  std::size_t count = 1;
};

Pieces piecesOf(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Pieces pieces;
  std::size_t from = 1;
  std::size_t i = 1;
  for (; i < size && pieces.count < kPieces; ++i) {
    if (data[i] != 0) continue;
    pieces.piece[pieces.count - 1] = partOf(bytes, from, i - from);
    ++pieces.count;
    from = i + 1;
  }
  pieces.piece[pieces.count - 1] = partOf(bytes, from, i - from);
  return pieces;
}

// The setup of the cycle: both settings files, and the input's files.
void buildStart(MemoryDirectory& start, int limit, const Pieces& pieces) {
  start.clear();
  start.month = kMonth;
  start.put("LARK-UPD.CNF", "LARKFILE=ADDRESS.TXT\r\nBBSMAILDIR=\r\nAGEOK=OK\r\n");
  constexpr std::string_view kAgeSettings = "LARKFILE=ADDRESS.TXT\r\nAGE=";
  char ageSettings[kAgeSettings.size() + 4];
  std::memcpy(ageSettings, kAgeSettings.data(), kAgeSettings.size());
  std::size_t length = kAgeSettings.size();
  if (limit >= 10) ageSettings[length++] = static_cast<char>('0' + limit / 10);
  ageSettings[length++] = static_cast<char>('0' + limit % 10);
  ageSettings[length++] = '\r';
  ageSettings[length++] = '\n';
  start.put("LARK-AGE.CNF", std::string_view(ageSettings, length));
  start.put("ADDRESS.TXT", pieces.piece[0]);
  if (pieces.count > 1 && !pieces.piece[1].empty()) start.put("LARK-AGE.SYS", pieces.piece[1]);
  if (pieces.count > 2 && !pieces.piece[2].empty()) start.put("LARK-AGE.DAT", pieces.piece[2]);
  for (std::size_t m = 3; m < pieces.count; ++m) {
    const int number = 100 + static_cast<int>(m) - 3;  // 100 to 113
    char path[] = "MAIL0\\M_000100.MES";
    path[4] = static_cast<char>('0' + number % 10);
    path[11] = static_cast<char>('0' + number / 100);
    path[12] = static_cast<char>('0' + number / 10 % 10);
    path[13] = static_cast<char>('0' + number % 10);
    start.put(path, pieces.piece[m]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  watchProcessEvents();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Pieces pieces = piecesOf(data, size);
  Directories& cycle = directories();
  buildStart(cycle.start, data[0] % 13, pieces);

  const int update = runAllWays(updateRun().run, cycle.start, cycle.updated, updateProgram, updateCheck);
  const bool misread = misreadAsDosText(pieces.piece[0]);
  require(update == (misread ? 1 : 0));
  if (misread) {
    require(cycle.updated.sameFilesAs(cycle.start));
  } else {
    // The same messages scanned again add nothing: every call learnt reads
    // back from the database as the call it was.
    const std::size_t entries = checkUpdate(cycle.updated);
    MemoryDirectory& again = cycle.checked;
    again.copyFrom(cycle.updated);
    again.erase("LARK-UPD.NXT");
    const int rescan = runOn(updateRun().run, again, cycle.dry, updateProgram, Mode::Real);
    require(rescan == 0 && checkUpdate(cycle.dry) == entries);
  }

  const int aged = runAllWays(ageingRun().run, cycle.updated, cycle.aged, ageingProgram, checkAgeingSetup);
  checkAgeing(aged, cycle.aged, cycle.updated);
  return 0;
}

#pragma clang attribute pop
