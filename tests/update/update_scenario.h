// Running the real LARK-UPD in a scratch directory: the working files laid
// down byte for byte, and the console report it is expected to write.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "shared/run/banner.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {

// The lines from the empty line before the title to "*** Read Config File.".
inline std::string bannerLines() {
  return crlf({"", "LARK Hierarchial Address Lookup UPDATE V1.2", kCreditLine, "", "*** Read Config File."});
}

// What loadDatabase reports for an existing database file.
inline std::vector<std::string> loadingLines(int entries, int linesNotHeld = 0) {
  std::vector<std::string> lines{"*** Loading Database"};
  for (int i = 0; i < linesNotHeld; ++i) {
    lines.emplace_back("*** Database FULL. Updates will only be processed. No new additions possible.");
  }
  lines.push_back("*** Database Load Complete - " + std::to_string(entries) + " entries Loaded");
  return lines;
}

// The console of a run that reaches "*** End of Processing".
// The empty braces keep g++'s -Wmissing-field-initializers quiet where a
// designated initializer leaves the member out.
// NOLINTBEGIN(readability-redundant-member-init)
struct RunReport {
  std::vector<std::string> loading{};   // empty when the database file is missing
  std::string start;                    // path after "*** Starting at Message "
  std::vector<std::string> scanning{};  // the per-entry lines
  std::string last;                     // path after "*** Last Message Processed - "
  std::string gap{};                    // the later message of the "*** Gap: " line; none when empty
  std::string databasePath = "ADDRESS.TXT";
  int total = 0;
  int updated = 0;
  int added = 0;
};
// NOLINTEND(readability-redundant-member-init)

inline std::string completeReport(const RunReport& r) {
  return bannerLines() + joinLines(r.loading) +
         crlf({"*** Starting at Message " + r.start, "*** Scanning Headers and Updating Database"}) +
         joinLines(r.scanning) + crlf({"*** Last Message Processed - " + r.last}) +
         (r.gap.empty() ? "" : crlf({"*** Gap: " + r.last + " is missing but " + r.gap + " exists"})) +
         crlf({"*** Copy old " + r.databasePath + " file to LARKP.OLD", "*** Writing New " + r.databasePath + " File.",
               "*** Total No. in Database: " + std::to_string(r.total) + "  No. Updated: " + std::to_string(r.updated) +
                   "  No. Added: " + std::to_string(r.added),
               "*** End of Processing"});
}

// The output is `before` followed by exactly one error report line for code.
inline ::testing::AssertionResult endsWithErrorStop(const std::string& output, const std::string& before, int code) {
  if (output.compare(0, before.size(), before) != 0) {
    return ::testing::AssertionFailure() << "console before the stop differs:\n" << output;
  }
  char digits[4];
  (void)std::snprintf(digits, sizeof digits, "%03d", code);
  const std::regex report(std::string("Runtime error ") + digits + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  if (!std::regex_match(output.substr(before.size()), report)) {
    return ::testing::AssertionFailure() << "no report line for code " << code << " after the console:\n"
                                         << output.substr(before.size());
  }
  return ::testing::AssertionSuccess();
}

// Message paths as the program builds them with the mail directory "bbs\".
inline std::string shownPath(int number) {
  char path[32];
  (void)std::snprintf(path, sizeof path, "bbs\\MAIL%d\\M_%06d.MES", number % 10, number);
  return path;
}

inline std::string messageFile(int number) {
  char path[32];
  (void)std::snprintf(path, sizeof path, "bbs/MAIL%d/M_%06d.MES", number % 10, number);
  return path;
}

// A message whose one routing line adds the call Qnnnnn with route #N.
inline std::string addingMessage(int number) {
  char call[16];
  (void)std::snprintf(call, sizeof call, "Q%05d", number % 100000);
  return crlf({std::string("R:1 @") + call + ".#N", "Text"});
}

// The line of a skipping walk that goes on past a gap.
inline std::string skippedLine(int from, int to) {
  return "*** Skipped from " + shownPath(from) + " to " + shownPath(to);
}

inline std::string addedLine(int number) {
  char line[48];
  (void)std::snprintf(line, sizeof line, "Q%05d.#N Added to Database.", number % 100000);
  return line;
}

enum class AgeOk : bool { Off, On };

class UpdateProgramTest : public ::testing::Test {
 protected:
  // A BBS keeps all ten mail subdirectories, MAIL0 to MAIL9, below bbs.
  UpdateProgramTest() { makeMailDirectories("bbs/"); }

  void makeMailDirectories(const std::string& prefix) {
    for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(prefix + "MAIL" + digit);
  }
  // "LARK-UPD.CNF" naming ADDRESS.TXT and the mail directory bbs\ .
  void configure(AgeOk ageOk) {
    dir.write("LARK-UPD.CNF",
              crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", ageOk == AgeOk::On ? "AGEOK=OK" : "AGEOK=NO"}));
  }
  // The same two paths, then the given switch lines ("AGEOK=OK", ...).
  void configureWith(const std::vector<std::string>& switches) {
    std::string bytes = crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\"});
    for (const std::string& line : switches) bytes += line + "\r\n";
    dir.write("LARK-UPD.CNF", bytes);
  }
  void database(const std::string& bytes) { dir.write("ADDRESS.TXT", bytes); }
  void message(int number, const std::string& bytes) { dir.write(messageFile(number), bytes); }
  void startAt(int number) { dir.write("LARK-UPD.NXT", crlf({shownPath(number)})); }
  ProgramResult run() { return runProgram(updateProgram(), dir.path()); }
  ProgramResult run(const std::vector<std::string>& arguments) {
    return runProgramWith(updateProgram(), dir.path(), {.arguments = arguments});
  }

  ScratchDir dir;
};

}  // namespace lark::testing
