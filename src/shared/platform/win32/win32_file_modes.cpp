// Modes of new files and copies on Windows: none to set. A file made anew
// takes its access from its directory, as every file there does, and the
// programs leave that to the operator.
#include "shared/platform/win32/win32_file_services.h"

namespace lark {

void SystemFileServices::followPrivacyOf(const char* /*databasePath*/) {}

void SystemFileServices::giveModeOf(FileHandle /*source*/, FileHandle /*target*/) {}

}  // namespace lark
