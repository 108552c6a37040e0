// Spawns a program under test with its own working directory: CreateProcess,
// standard input from NUL, standard output through a pipe read to its end.
#include <windows.h>

#include <string>

#include "support/program_run.h"

namespace lark::testing {

namespace {

// Runs a program in a given directory and hands back its standard output and exit status. The
// UTF-8 paths are widened first, since the process is started through the wide-character call.
// After the start the order matters: the parent gives up its write end, drains the pipe, and only
// then waits for the exit. If the pipe or the process cannot be made, the result goes back without
// output or status filled in.
std::wstring wide(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  // n counts the closing NUL, so "ab" gives 3 and is cut to 2 below; a failed conversion gives 0
  // and ends as an empty string.
  std::wstring result(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), n);
  result.resize(result.size() - 1);
  return result;
}

}  // namespace

ProgramResult runProgram(const std::string& binary, const std::string& dir) {
  ProgramResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE nothing =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring commandLine = L"\"" + wide(binary) + L"\"";
  std::wstring workingDir = wide(dir);
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, workingDir.c_str(),
                                &startup, &process);
  // The read loop ends only when every write handle is closed; with this copy open it would hang
  // after the child's exit.
  CloseHandle(writeEnd);
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (!started) {
    CloseHandle(readEnd);
    return result;
  }
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) result.output.append(chunk, got);
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  if (GetExitCodeProcess(process.hProcess, &status)) result.exitStatus = static_cast<int>(status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

}  // namespace lark::testing
