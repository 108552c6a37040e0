// The GetLastError table: the DOS codes the programs report for the Win32
// errors, and never a raw Win32 number.
#include "shared/platform/win32/win32_error_codes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>

namespace lark {
namespace {

// The mapping is many to one: a missing path, an invalid name and an invalid drive all give 3.
TEST(Win32ErrorTable, GivesTheDosCodes) {
  const struct {
    DWORD error;
    IoCode code;
  } required[] = {
      {ERROR_FILE_NOT_FOUND, 2},    {ERROR_PATH_NOT_FOUND, 3},      {ERROR_INVALID_NAME, 3},
      {ERROR_INVALID_DRIVE, 3},     {ERROR_TOO_MANY_OPEN_FILES, 4}, {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, 5}, {ERROR_FILE_EXISTS, 5},         {ERROR_INVALID_HANDLE, 103},
      {ERROR_DISK_FULL, 101},       {ERROR_HANDLE_DISK_FULL, 101},  {ERROR_WRITE_PROTECT, 150},
      {ERROR_BAD_UNIT, 151},        {ERROR_NOT_READY, 152},         {ERROR_CRC, 154},
      {ERROR_WRITE_FAULT, 160},     {ERROR_READ_FAULT, 161},        {ERROR_GEN_FAILURE, 162},
      {ERROR_WRONG_DISK, 165},      {ERROR_NO_MEDIA_IN_DRIVE, 152}, {ERROR_BROKEN_PIPE, 160},
      {ERROR_NO_DATA, 160},         {ERROR_IO_DEVICE, 162},
  };
  // A wrong row does not stop the loop, so one run reports them all, each by its Win32 number.
  for (const auto& r : required) EXPECT_EQ(ioCodeForWin32Error(r.error), r.code) << "Win32 error " << r.error;
  EXPECT_EQ(ioCodeForWin32Error(ERROR_SUCCESS), kIoOk);
}

TEST(Win32ErrorTable, EveryErrorGivesOneOfTheProgramsCodes) {
  std::set<IoCode> ours = {2, 3, 4, 5, 101, 103, 165};
  // Both ends are included, so codes the table above does not list, such as 153, pass too.
  for (IoCode device = 150; device <= 162; ++device) ours.insert(device);
  // Starts at 1 because ERROR_SUCCESS is 0 and its kIoOk is not in the set.
  for (DWORD error = 1; error < 16000; ++error) {
    IoCode code = ioCodeForWin32Error(error);
    // Stops at the first miss, as a wrong fallback could otherwise repeat for thousands of errors.
    ASSERT_TRUE(ours.count(code) == 1) << "Win32 error " << error << " gives " << code;
  }
}

}  // namespace
}  // namespace lark
