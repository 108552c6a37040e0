// Runs one of the real programs in a directory and captures what it writes
// to standard output, byte for byte, and its exit status.
#pragma once

#include <string>
#include <vector>

namespace lark::testing {

struct ProgramResult {
  std::string output;   // standard output, exact bytes
  int exitStatus = -1;  // -1 when the program did not exit normally
  int signal = 0;       // the signal that ended it, if one did
};

// Runs the binary with no arguments, the working directory set to dir,
// standard input from /dev/null and standard output to a pipe.
ProgramResult runProgram(const std::string& binary, const std::string& dir);

#ifndef _WIN32
// The same with "NAME=value" entries added to the environment the child
// inherits; each replaces an inherited entry of its name.
ProgramResult runProgram(const std::string& binary, const std::string& dir,
                         const std::vector<std::string>& extraEnvironment);

// The inherited environment with the extra entries in place of those of
// their names, for execle; the strings stay owned by `entries`.
std::vector<char*> environmentWith(const std::vector<std::string>& extra, std::vector<std::string>& entries);
#endif

// Paths of the two programs under test, set by the build.
std::string updateProgram();
std::string ageingProgram();

}  // namespace lark::testing
