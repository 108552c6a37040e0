// Fuzzes a whole cycle: LARK-UPD and then LARK-AGE, run in this process on
// an in-memory directory built from the input (database, ages, seen flags,
// a run of message files). Each program's end comes back here instead of
// ending the process. Checked: the update run completes and leaves one seen
// flag per entry line; the ageing run either stops on a bad number before
// touching anything or leaves the header, a subsequence of the entry lines,
// one age per kept line, and no seen flags or scratch file.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "ageing/ageing_run.h"
#include "memory_file.h"
#include "shared/io_error.h"
#include "support/fake_file_services.h"
#include "update/update_run.h"

namespace {

using namespace lark;
using fuzzing::require;

std::jmp_buf gProgramEnd;
bool gInProgram = false;

// Runs one program to its end and gives its exit status.
template <typename Program>
int runProgram(Program program) {
  (void)takeIoError();
  int landed = setjmp(gProgramEnd);  // NOLINT(cert-err52-cpp): see __wrap__Exit
  if (landed != 0) {
    gInProgram = false;
    return landed - 1;
  }
  gInProgram = true;
  startProgram();
  program();
  return -1;  // not reached: the programs end through _Exit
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

int thisMonth() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_mon + 1;
}

void checkUpdate(testing::FakeFileServices& fs) {
  const auto database = linesOf(fs.files.at("ADDRESS.TXT"));
  const auto flags = linesOf(fs.files.at("LARK-AGE.DAT"));
  // With a marker line, one flag per entry line after it; without one the
  // whole file reads back as header and the flags pair with nothing.
  const std::size_t start = entriesStart(database);
  require(start == database.size() ? flags.size() <= database.size() : database.size() - start == flags.size());
  for (const std::string& flag : flags) require(flag == "0" || flag == "1");
  require(fs.files.contains("LARK-UPD.NXT"));
}

void checkAgeing(testing::FakeFileServices& fs, int status, const std::map<std::string, std::string>& before) {
  require(status == 0 || status == 106);
  require(!fs.files.contains("LARK-AGE.NEW"));
  if (status == 106) {
    // A value that is no number: the stop comes before any file but the
    // scratch file changes.
    for (const char* name : {"ADDRESS.TXT", "LARK-AGE.DAT", "LARK-AGE.SYS"}) {
      require(fs.files.contains(name) == before.contains(name));
      require(!fs.files.contains(name) || fs.files.at(name) == before.at(name));
    }
    return;
  }
  require(!fs.files.contains("LARK-AGE.DAT"));
  const auto old = linesOf(before.at("ADDRESS.TXT"));
  const auto pruned = linesOf(fs.files.at("ADDRESS.TXT"));
  const std::size_t header = entriesStart(old);
  require(pruned.size() >= header && std::equal(old.begin(), old.begin() + static_cast<long>(header), pruned.begin()));
  std::size_t next = header;
  for (std::size_t i = header; i < pruned.size(); ++i) {
    while (next < old.size() && old[next] != pruned[i]) ++next;
    require(next < old.size());
    ++next;
  }
  const auto ages = linesOf(fs.files.at("LARK-AGE.SYS"));
  require(!ages.empty() && ages[0] == std::to_string(thisMonth()));
  require(ages.size() - 1 == pruned.size() - header);
}

}  // namespace

// The programs end through _Exit; this link-time wrapper (the linker's
// --wrap names) brings them back. Nothing on the programs' stack between
// here and runProgram has a destructor, so the jump skips no cleanup.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,cert-err52-cpp)
extern "C" [[noreturn]] void __real__Exit(int status);
extern "C" [[noreturn]] void __wrap__Exit(int status) {
  if (gInProgram) std::longjmp(gProgramEnd, status + 1);
  __real__Exit(status);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,cert-err52-cpp)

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
  testing::FakeFileServices fs;
  fs.files["LARK-UPD.CNF"] = "LARKFILE=ADDRESS.TXT\r\nBBSMAILDIR=\r\nAGEOK=OK\r\n";
  fs.files["LARK-AGE.CNF"] = "LARKFILE=ADDRESS.TXT\r\nAGE=" + std::to_string(limit) + "\r\n";
  fs.files["ADDRESS.TXT"] = pieces[0];
  if (pieces.size() > 1 && !pieces[1].empty()) fs.files["LARK-AGE.SYS"] = pieces[1];
  if (pieces.size() > 2 && !pieces[2].empty()) fs.files["LARK-AGE.DAT"] = pieces[2];
  for (std::size_t m = 3; m < pieces.size(); ++m) {
    const int number = 100 + static_cast<int>(m) - 3;
    fs.files["MAIL" + std::to_string(number % 10) + "\\M_000" + std::to_string(number) + ".MES"] = pieces[m];
  }

  require(runProgram(runUpdate) == 0);
  checkUpdate(fs);
  const auto afterUpdate = fs.files;
  const int status = runProgram(runAgeing);
  checkAgeing(fs, status, afterUpdate);
  return 0;
}
