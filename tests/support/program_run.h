// Runs one of the real programs in a directory and captures what it writes
// to standard output, byte for byte, and its exit status.
#pragma once

#include <string>

namespace lark::testing {

struct ProgramResult {
  std::string output;   // standard output, exact bytes
  int exitStatus = -1;  // -1 when the program did not exit normally
  int signal = 0;       // the signal that ended it, if one did
};

// Runs the binary with no arguments, the working directory set to dir,
// standard input from /dev/null and standard output to a pipe.
ProgramResult runProgram(const std::string& binary, const std::string& dir);

// Paths of the two programs under test, set by the build.
std::string updateProgram();
std::string ageingProgram();

}  // namespace lark::testing
