// The fault-injection loops: a scenario is a directory laid out before a run
// of one program. The harness runs it once cleanly to count the program's
// file system calls, then once per chosen call with that call failed, the
// process killed or a keyboard break delivered there, and holds each outcome
// to the rules that keep the operator's data whole.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fault/posix/fault_state.h"

namespace lark::fault {

// Relative path -> exact bytes; a directory is held as kDirectoryMark.
using Tree = std::map<std::string, std::string>;
inline const std::string kDirectoryMark = "<dir>";

// The empty braces keep g++'s -Wmissing-field-initializers quiet where a
// designated initializer leaves the member out.
// NOLINTBEGIN(readability-redundant-member-init)
struct Scenario {
  std::string name;
  std::string program;             // the binary to run
  Tree before;                     // the directory before the run
  std::vector<std::string> files;  // the files that must never be partial
  std::string otherProgram;        // the program that may run next instead of a rerun
  // Whole states a protected file may also be left in: the "LARK-UPD.NXT"
  // that a first run creates before its walk, holding the first message.
  Tree documented;
  // What a Tree cannot hold, put in place after each laying out: hard links
  // (to a file in `outside`), owners, modes.
  std::function<void(const std::string& root, const std::string& outside)> prepare{};
  // "<uid>:<gid>:<extra gid>" to run the programs as, or empty; needs root.
  std::string user{};
  // The arguments of every run of `program` (its reruns too), not of the
  // other program's.
  std::vector<std::string> arguments{};
  // The files act as on a FAT file system (see io_fault_shim.cpp).
  bool fat = false;
};
// NOLINTEND(readability-redundant-member-init)

// What one loop did, for the harness's summary line.
struct LoopFigures {
  std::uint32_t calls[kCallKinds] = {};    // calls of a clean run, by kind
  std::uint32_t struck[kCallKinds] = {};   // runs with that kind struck
  std::uint32_t runs = 0;                  // runs in which the chosen call was reached
  std::uint32_t tolerated = 0;             // the failure was absorbed and the run completed
  std::uint32_t lateBreaks = 0;            // break after the last check: a normal end
  std::uint32_t stoppedWhenDone = 0;       // stopped after every file was in place
  std::uint32_t journal = 0;               // left a decided commit for the next run to finish
  std::uint32_t broken = 0;                // an invariant did not hold
  std::vector<std::string> journalCalls;   // the calls that left the journal
  std::vector<std::string> absorbedCalls;  // the failed calls the run absorbed
  std::vector<std::string> failures;       // what broke, with the call that did it
};

// Largest number of calls of one kind tried in one loop; beyond it the
// first and last thirds are tried call by call and the middle evenly. The
// sanitizer build, several times slower, samples more thinly.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::uint32_t kSampleLimit = 60;
#else
inline constexpr std::uint32_t kSampleLimit = 240;
#endif

// The call numbers tried out of `count`: all of them up to kSampleLimit.
std::vector<std::uint32_t> sampledCalls(std::uint32_t count);

LoopFigures runLoop(const Scenario& scenario, FaultMode mode);

// One line for the log: the figures of a loop.
std::string summaryLine(const Scenario& scenario, FaultMode mode, const LoopFigures& figures);

}  // namespace lark::fault
