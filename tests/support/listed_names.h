// The names a FileServices::listDirectory call gives, sorted and joined for
// comparisons, or "<code N>" when the call fails.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "shared/platform/file_services.h"

namespace lark::testing {

class NameList final : public NameVisitor {
 public:
  void visit(std::string_view name) override { names_.emplace_back(name); }

  // The names in byte order, separated by blanks.
  [[nodiscard]] std::string joined() {
    std::sort(names_.begin(), names_.end());
    std::string text;
    for (const std::string& name : names_) text += (text.empty() ? "" : " ") + name;
    return text;
  }

 private:
  std::vector<std::string> names_;
};

inline std::string listedNames(FileServices& services, const std::string& path) {
  NameList names;
  IoCode code = services.listDirectory(path.c_str(), names);
  return code == kIoOk ? names.joined() : "<code " + std::to_string(code) + ">";
}

}  // namespace lark::testing
