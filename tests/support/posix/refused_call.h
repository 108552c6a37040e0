// Runs a program with one system call on a named file refused: a read-only
// open, as the system refuses a file that is there but cannot be opened at
// the moment (no permission, too many open files, a failing disk), a
// rename or unlink, as a failing disk refuses it, or the open of a
// directory for its listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace lark::testing {

enum class RefusedCall : std::uint8_t { Open, Rename, Unlink, List };

struct CallRefusal {
  RefusedCall call = RefusedCall::Open;
  std::string name;    // last component of the path (of the new name, for a rename)
  int error = 0;       // the errno the call gives
  int occurrence = 1;  // which such call on that name, from 1
};

// Like runProgram, with the refusal in force for the child only.
ProgramResult runRefusing(const std::string& binary, const std::string& dir, const CallRefusal& refusal);

// The environment entries that make a child wait in the first read-only
// open of a file whose last component is `name`, as in the open of a pipe,
// until a signal interrupts it; the file `mark` appears once it waits.
std::vector<std::string> holdingOpenOf(const std::string& name, const std::string& mark);

// The same, but the open goes ahead after that many milliseconds.
std::vector<std::string> delayingOpenOf(const std::string& name, int milliseconds, const std::string& mark);

// The environment entries that make every pause of a child (nanosleep)
// end at once: its wait for the setup lock gives up after its attempts
// at the speed of the attempts, not after a minute.
std::vector<std::string> quickPauses();

// The environment entries that make a child started as root run as that
// user (with that group alone) from its start.
std::vector<std::string> runningAs(unsigned user, unsigned group);

// Both sets of entries for one child.
std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second);

}  // namespace lark::testing
