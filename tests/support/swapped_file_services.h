// Services over a FakeFileServices whose file of one name is put in place of
// another between two opens, as a user who may write the directory does
// with rename(): the run's first look sees one file, its read another.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "shared/platform/file_services_wrapper.h"
#include "support/fake_file_services.h"

namespace lark::testing {

class SwappedFileServices final : public FileServicesWrapper {
 public:
  // From the nth open of name on, the file holds swapped.
  SwappedFileServices(FakeFileServices& files, std::string name, std::string swapped, int nth)
      : FileServicesWrapper(files), files_(files), name_(std::move(name)), swapped_(std::move(swapped)), nth_(nth) {}

  IoCode openExisting(const char* path, FileHandle* handle, ReadUse use = ReadUse::AsItComes) override {
    if (path == name_ && ++opens_ == nth_) files_.files[name_] = swapped_;
    return FileServicesWrapper::openExisting(path, handle, use);
  }

  // The bytes read from the file since it was swapped.
  [[nodiscard]] std::size_t bytesReadSinceSwap() const {
    std::size_t total = 0;
    int opens = 0;
    for (const CallRecord& call : files_.calls) {
      if (call.path != name_) continue;
      if (call.call == Call::OpenExisting) ++opens;
      if (call.call == Call::Read && opens >= nth_) total += call.result;
    }
    return total;
  }

 private:
  FakeFileServices& files_;
  std::string name_;
  std::string swapped_;
  int nth_;
  int opens_ = 0;
};

}  // namespace lark::testing
