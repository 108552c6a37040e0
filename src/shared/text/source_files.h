// The numbers that stand for source files in the location of the report
// line of an error stop: "XXXX:YYYY" is the file's number and the line of
// the checkIo call, both as four upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <string_view>

namespace lark {

// Every file under src/ that calls checkIo, by its path below src/. A
// file's number is its place in this list, counting from 1; 0 stands for a
// file that is not listed. Append new files at the end so that the numbers
// already given keep their meaning.
inline constexpr std::string_view kSourceFiles[] = {
    "shared/formats/age_files.cpp",  "shared/formats/database_file.cpp",
    "shared/formats/settings.cpp",   "ageing/age_merge.cpp",
    "ageing/ageing_run.cpp",         "ageing/database_pruning.cpp",
    "update/address_table.cpp",      "update/database_writer.cpp",
    "update/message_sequence.cpp",   "update/message_walk.cpp",
    "update/routing_line.cpp",       "update/update_run.cpp",
    "shared/run/setup_lock.cpp",     "shared/run/commit_recovery.cpp",
    "update/kept_flags.cpp",         "shared/run/command_line.cpp",
    "shared/run/setup_problems.cpp", "shared/run/setup_check.cpp",
    "update/update_check.cpp",       "ageing/ageing_check.cpp",
    "update/update_setup.cpp",       "update/start_at.cpp",
    "shared/run/whole_files.cpp",
};

// The number of the file whose path (as the compiler gave it) ends in one
// of the listed names, on a directory boundary; 0 when none does.
constexpr std::uint16_t sourceFileNumber(std::string_view path) {
  std::uint16_t number = 0;
  for (std::string_view listed : kSourceFiles) {
    ++number;
    if (path.size() < listed.size()) continue;
    std::size_t start = path.size() - listed.size();
    if (path.substr(start) != listed) continue;
    if (start == 0 || path[start - 1] == '/' || path[start - 1] == '\\') return number;
  }
  return 0;
}

}  // namespace lark
