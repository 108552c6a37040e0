// Reading a system-call trace (strace's output file) as lines, and finding
// the first line from a place on that matches a pattern.
#pragma once

#include <cstddef>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace lark::testing {

inline std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The index of the first line from `from` on that matches, or the line count.
inline std::size_t firstLine(const std::vector<std::string>& trace, const std::regex& pattern, std::size_t from = 0) {
  for (std::size_t i = from; i < trace.size(); ++i) {
    if (std::regex_search(trace[i], pattern)) return i;
  }
  return trace.size();
}

}  // namespace lark::testing
