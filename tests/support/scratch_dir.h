// A temporary directory per test, with helpers to lay down and read back
// files byte for byte.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lark::testing {

class ScratchDir {
 public:
  ScratchDir();   // creates a fresh directory under $TMPDIR (or /tmp)
  ~ScratchDir();  // removes it with everything in it (unless adopted)
  // Uses a directory that another process made and will remove.
  static ScratchDir adopt(const std::string& existing);
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ScratchDir(ScratchDir&& other) noexcept : path_(std::move(other.path_)), owned_(other.owned_) {
    other.owned_ = false;
  }
  ScratchDir& operator=(ScratchDir&&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string file(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes exactly these bytes, creating parent directories as needed.
  void write(const std::string& relative, const std::string& bytes) const;
  void makeDir(const std::string& relative) const;
  [[nodiscard]] std::string read(const std::string& relative) const;  // fails the test when absent
  [[nodiscard]] bool exists(const std::string& relative) const;
  // Names of the entries of a directory, sorted; "." and ".." left out.
  [[nodiscard]] std::string listing(const std::string& relative = ".") const;
  // Everything below the directory: each file's bytes by its relative path
  // ("/" between names), each directory as kDirectoryEntry.
  [[nodiscard]] std::map<std::string, std::string> contents() const;
  static constexpr const char* kDirectoryEntry = "<directory>";

 private:
  struct Adopted {};
  ScratchDir(Adopted /*tag*/, std::string existing) : path_(std::move(existing)), owned_(false) {}

  std::string path_;
  bool owned_ = true;
};

// Joins lines with CR LF after each one: crlf({"A", "B"}) is "A\r\nB\r\n".
std::string crlf(std::initializer_list<std::string> lines);
std::string joinLines(const std::vector<std::string>& lines);

// The text with every CR taken out, as dos2unix or an editor leaves a file.
std::string lineFeedsAlone(const std::string& text);

}  // namespace lark::testing
