// What stands at the name of a file read whole, as the services tell it.
#include "shared/run/whole_files.h"

#include "shared/platform/file_services.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace lark {

TempString notAFileWords(Run& run, std::string_view name) {
  char path[kFileNameCapacity + 1];
  path[name.copy(path, kFileNameCapacity)] = '\0';
  PathAccess access;
  if (run.services().examineAccess(path, &access) != kIoOk || !access.known || !access.notAFile) return {};
  return {std::string_view(access.notAFileWords)};
}

Stop requireWholeFileOrNothing(Run& run, std::string_view name, Where where) {
  TextFile file(run);
  if (!openIfPresentChecked(file, name, where)) return {};
  LARK_TRY(runStop(run));
  return closeChecked(file, where);
}

}  // namespace lark
