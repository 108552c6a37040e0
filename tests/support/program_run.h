// Runs one of the real programs in a directory and captures what it writes
// to standard output and to standard error, byte for byte, and its exit
// status.
#pragma once

#include <string>
#include <vector>

namespace lark::testing {

struct ProgramResult {
  std::string output;   // standard output, exact bytes
  std::string errors;   // standard error, exact bytes
  int exitStatus = -1;  // -1 when the program did not exit normally
  int signal = 0;       // the signal that ended it, if one did
};

// How to start it beyond the binary and the directory.
// The empty braces keep g++'s -Wmissing-field-initializers quiet where a
// designated initializer leaves the member out.
// NOLINTBEGIN(readability-redundant-member-init)
struct ProgramRun {
  std::vector<std::string> arguments{};  // after the program's name
#ifndef _WIN32
  // "NAME=value" entries added to the environment the child inherits; each
  // replaces an inherited entry of its name.
  std::vector<std::string> environment{};
  // Standard error into the pipe of standard output, as a job's log or mail
  // gets both; `errors` then stays empty.
  bool oneStream = false;
#endif
};
// NOLINTEND(readability-redundant-member-init)

// Runs the binary with no arguments, the working directory set to dir,
// standard input from the null device and standard output and standard
// error to pipes.
ProgramResult runProgram(const std::string& binary, const std::string& dir);

// The same with arguments (and, on POSIX, additions to the environment).
ProgramResult runProgramWith(const std::string& binary, const std::string& dir, const ProgramRun& how);

#ifndef _WIN32
// The same with "NAME=value" entries added to the environment.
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
