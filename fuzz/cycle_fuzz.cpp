// Fuzzes a whole cycle: LARK-UPD and then LARK-AGE, run in this process on
// an in-memory directory built from the input (database, ages, seen flags,
// a run of message files). Each program gives its end back here as a value,
// and the run is finished without ending the process. Each program also runs as --check and as --dry-run
// on the same files first. Checked:
// - the update run completes, or stops with 1 exactly when the database's
//   first line ends with a line feed alone, touching nothing; a complete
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
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ageing/ageing_check.h"
#include "ageing/ageing_run.h"
#include "memory_file.h"
#include "shared/run/dry_run_services.h"
#include "shared/text/io_error.h"
#include "support/fake_file_services.h"
#include "update/update_check.h"
#include "update/update_run.h"

namespace {

using namespace lark;
using fuzzing::require;
using Files = std::map<std::string, std::string>;

// The month of the in-memory date, as a test sets it: the input's ages file
// brings whatever month it names, so one month serves every cycle.
constexpr std::uint16_t kMonth = 7;

// Each program on a run of its own, in static storage as main holds it, and
// every run of it started afresh on that storage.
UpdateRun& updateRun() {
  static UpdateRun run;
  return run;
}
AgeingRun& ageingRun() {
  static AgeingRun run;
  return run;
}
Stop updateProgram() { return runUpdate(updateRun()); }
Stop ageingProgram() { return runAgeing(ageingRun()); }
Stop updateCheck() { return checkUpdateSetup(updateRun()); }

// Runs one program to its end and gives its exit status.
template <typename Program>
int runToEnd(Run& run, Program program) {
  useRun(run);
  startProgram();
  return finishRun(program());
}

// What one run left: its status, its console and the directory.
struct Outcome {
  int status = -1;
  std::string console;
  Files files;
};

enum class Mode : std::uint8_t { Real, DryRun };

template <typename Program>
Outcome runOn(Run& run, const Files& start, Program program, Mode mode) {
  static DryRunStore store;
  testing::FakeFileServices fs;
  fs.files = start;
  fs.month = kMonth;
  Outcome outcome;
  if (mode == Mode::DryRun) {
    DryRunServices dry(fs, store);
    FileServices* below = useFileServices(&dry);
    outcome.status = runToEnd(run, program);
    useFileServices(below);
  } else {
    outcome.status = runToEnd(run, program);
  }
  outcome.console = std::move(fs.standardOutputText);
  outcome.files = std::move(fs.files);
  return outcome;
}

// A check and a dry run of the program on the files, held against a real
// run, which is given back.
template <typename Program, typename Check>
Outcome runAllWays(Run& run, const Files& start, Program program, Check check) {
  const Outcome checked = runOn(run, start, check, Mode::Real);
  const Outcome dry = runOn(run, start, program, Mode::DryRun);
  Outcome real = runOn(run, start, program, Mode::Real);
  require(checked.files == start && (checked.status == 0 || checked.status == 1));
  require((checked.status == 0) == (real.status == 0));
  require(dry.files == start && dry.status == real.status);
  require(dry.console == real.console + std::string(kDryRunNote) + "\r\n");
  return real;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    require(end != std::string::npos);  // a rewritten file ends every line with CR LF
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The position of the first line after the marker line (or the line count).
std::size_t entriesStart(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("#***START") != std::string::npos) return i + 1;
  }
  return lines.size();
}

bool hasMarker(const std::vector<std::string>& lines) {
  return entriesStart(lines) < lines.size() || (!lines.empty() && lines.back().find("#***START") != std::string::npos);
}

// The rule of the text guard: a line feed without a CR before it anywhere
// before the first Ctrl-Z, or anything but padding after it.
bool misreadAsDosText(const std::string& text) {
  const std::size_t mark = text.find('\x1a');
  for (std::size_t i = 0; i < text.size() && i < mark; ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
  }
  return mark != std::string::npos && text.find_first_not_of(std::string("\x1a\0\r\n ", 5), mark) != std::string::npos;
}

// A complete update run: the marker line is there, and one flag per entry
// line after it. Gives the number of entry lines.
std::size_t checkUpdate(const Files& files) {
  const auto database = linesOf(files.at("ADDRESS.TXT"));
  const auto flags = linesOf(files.at("LARK-AGE.DAT"));
  require(hasMarker(database));
  const std::size_t entries = database.size() - entriesStart(database);
  require(entries == flags.size());
  for (const std::string& flag : flags) require(flag == "0" || flag == "1");
  require(files.contains("LARK-UPD.NXT"));
  return entries;
}

void checkAgeing(const Outcome& ageing, const Files& before) {
  const Files& files = ageing.files;
  require(ageing.status == 0 || ageing.status == 106 || ageing.status == 1);
  require(!files.contains("LARK-AGE.NEW"));
  if (ageing.status != 0) {
    // A value that is no number, or a database it would misread: the stop
    // comes before any file but the scratch file changes.
    for (const char* name : {"ADDRESS.TXT", "LARK-AGE.DAT", "LARK-AGE.SYS"}) {
      require(files.contains(name) == before.contains(name));
      require(!files.contains(name) || files.at(name) == before.at(name));
    }
    return;
  }
  require(!files.contains("LARK-AGE.DAT"));
  const auto old = linesOf(before.at("ADDRESS.TXT"));
  const auto pruned = linesOf(files.at("ADDRESS.TXT"));
  require(hasMarker(pruned));
  const std::size_t header = entriesStart(old);
  require(pruned.size() >= header && std::equal(old.begin(), old.begin() + static_cast<long>(header), pruned.begin()));
  std::size_t next = header;
  for (std::size_t i = header; i < pruned.size(); ++i) {
    while (next < old.size() && old[next] != pruned[i]) ++next;
    require(next < old.size());
    ++next;
  }
  const auto ages = linesOf(files.at("LARK-AGE.SYS"));
  require(!ages.empty() && ages[0] == std::to_string(kMonth));
  require(ages.size() - 1 == pruned.size() - header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // First byte: the age limit; then NUL-separated pieces: the database, the
  // ages file, the seen flags, and the message files from number 100 on.
  const int limit = data[0] % 13;
  std::vector<std::string> pieces(1);
  for (std::size_t i = 1; i < size && pieces.size() <= 16; ++i) {
    if (data[i] == 0) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(static_cast<char>(data[i]));
    }
  }
  Files start;
  start["LARK-UPD.CNF"] = "LARKFILE=ADDRESS.TXT\r\nBBSMAILDIR=\r\nAGEOK=OK\r\n";
  start["LARK-AGE.CNF"] = "LARKFILE=ADDRESS.TXT\r\nAGE=" + std::to_string(limit) + "\r\n";
  start["ADDRESS.TXT"] = pieces[0];
  if (pieces.size() > 1 && !pieces[1].empty()) start["LARK-AGE.SYS"] = pieces[1];
  if (pieces.size() > 2 && !pieces[2].empty()) start["LARK-AGE.DAT"] = pieces[2];
  for (std::size_t m = 3; m < pieces.size(); ++m) {
    const int number = 100 + static_cast<int>(m) - 3;
    start["MAIL" + std::to_string(number % 10) + "\\M_000" + std::to_string(number) + ".MES"] = pieces[m];
  }

  const Outcome update = runAllWays(updateRun().run, start, updateProgram, updateCheck);
  const bool misread = misreadAsDosText(pieces[0]);
  require(update.status == (misread ? 1 : 0));
  if (misread) {
    require(update.files == start);
  } else {
    // The same messages scanned again add nothing: every call learnt reads
    // back from the database as the call it was.
    const std::size_t entries = checkUpdate(update.files);
    Files again = update.files;
    again.erase("LARK-UPD.NXT");
    const Outcome rescan = runOn(updateRun().run, again, updateProgram, Mode::Real);
    require(rescan.status == 0 && checkUpdate(rescan.files) == entries);
  }

  const Outcome aged = runAllWays(ageingRun().run, update.files, ageingProgram, checkAgeingSetup);
  checkAgeing(aged, update.files);
  return 0;
}
