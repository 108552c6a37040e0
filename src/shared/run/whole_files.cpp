// What stands at the name of a file read whole, as the services tell it.
#include "shared/run/whole_files.h"

#include "shared/platform/file_services.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"

namespace lark {

TempString notAFileWords(Run& run, std::string_view name) {
  char path[kFileNameCapacity + 1];
  path[name.copy(path, kFileNameCapacity)] = '\0';
  PathAccess access;
  if (run.services().examineAccess(path, &access) != kIoOk || !access.known || !access.notAFile) return {};
  return {std::string_view(access.notAFileWords)};
}

Stop requireFileOrNothing(Run& run, std::string_view name, FileStep step, Where where) {
  const TempString words = notAFileWords(run, name);
  if (words.empty()) return {};
  noteFailureReason(run, kAccessDenied, words);
  setIoError(run, kAccessDenied);
  noteFailedStep(run, step, name, kAccessDenied);
  return checkIo(run, where);
}

}  // namespace lark
