// Shared pieces of the LARK-AGE end-to-end tests: the console lines the
// program is expected to write, month lines built from today's month, and a
// fixture that lays out a scratch directory and runs the real binary in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "shared/run/banner.h"
#include "support/months.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {

inline constexpr const char* kDatabaseName = "ADDRESS.TXT";

// Value lines: each number followed by CR LF.
inline std::string valueLines(std::initializer_list<long long> values) {
  std::string text;
  for (long long value : values) text += std::to_string(value) + "\r\n";
  return text;
}

// An ages file whose month line lies `back` months before today.
inline std::string agesFile(int back, std::initializer_list<long long> ages) {
  return std::to_string(monthsAgo(back)) + "\r\n" + valueLines(ages);
}

// What a run leaves in "LARK-AGE.SYS": today's month, then the kept ages.
inline std::string storedAges(std::initializer_list<long long> ages) { return agesFile(0, ages); }

// A distinct entry line for position i, in the form LARK-UPD writes.
inline std::string entry(int i) {
  std::string call = "QQ" + std::to_string(i) + "AA";
  return "@ " + call + "  " + call + ".#RGN.ST.CTRY.CONT";
}

inline std::string entries(std::initializer_list<int> positions) {
  std::string text;
  for (int i : positions) text += entry(i) + "\r\n";
  return text;
}

inline const std::string kHeader = crlf({"Address database of the BBS", "#***START"});

// Banner and the settings line: what every run prints first.
inline std::string bannerLines() {
  return crlf({"", "LARK Hierarchial Address Lookup AGEING V1.0", kCreditLine, "", "*** Read Config File."});
}

inline std::string mergeLines() { return bannerLines() + crlf({"*** Update last time a BBS was Seen information"}); }

inline std::string pruneLines(const std::string& path, int months) {
  return crlf({"*** Copy old " + path + " file to LARKP.OLD", "*** Writing New " + path + " File.",
               "*** Deleting BBS's not seen in " + std::to_string(months) + " months."});
}

inline std::string deletingLine(const std::string& entryLine) { return "Deleting  " + entryLine + "\r\n"; }

// The count line, the reduction line when given, and the last line.
inline std::string closingLines(int deleted, int kept, std::optional<std::string> percentage) {
  std::string text =
      "*** There were " + std::to_string(deleted) + " BBS's Deleted & " + std::to_string(kept) + " Stored. \r\n";
  if (percentage) text += "*** Database reduced in size by " + *percentage + " %.\r\n";
  return text + "*** End of Processing\r\n";
}

// The whole report of a complete run on kDatabaseName.
inline std::string fullReport(int months, const std::string& deleting, int deleted, int kept,
                              std::optional<std::string> percentage) {
  return mergeLines() + pruneLines(kDatabaseName, months) + deleting +
         closingLines(deleted, kept, std::move(percentage));
}

// The console of a run that stopped: what came before, then the report line
// of the error stop with the code as three digits.
inline void expectStop(const ProgramResult& result, const std::string& before, int code) {
  EXPECT_EQ(result.exitStatus, code);
  char digits[4];
  (void)std::snprintf(digits, sizeof digits, "%03d", code);
  std::string report = std::string("Runtime error ") + digits + " at ";
  ASSERT_GE(result.output.size(), before.size());
  EXPECT_EQ(result.output.substr(0, before.size()), before);
  std::string tail = result.output.substr(before.size());
  EXPECT_TRUE(std::regex_match(tail, std::regex(report + "[0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << "after the expected lines came: " << tail;
}

class AgeingRun : public ::testing::Test {
 protected:
  void writeConfig(int months) {
    dir.write("LARK-AGE.CNF", crlf({std::string("LARKFILE=") + kDatabaseName, "AGE=" + std::to_string(months)}));
  }

  ProgramResult run() { return runProgram(ageingProgram(), dir.path()); }
  ProgramResult run(const std::vector<std::string>& arguments) {
    return runProgramWith(ageingProgram(), dir.path(), {.arguments = arguments});
  }

  ScratchDir dir;
};

}  // namespace lark::testing
