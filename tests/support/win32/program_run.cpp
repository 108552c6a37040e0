// Spawns a program under test with its own working directory: CreateProcess,
// standard input from NUL, standard output through a pipe read to its end,
// standard error into a temporary file read back after the exit.
#include "support/program_run.h"

#include <windows.h>

#include <string>

namespace lark::testing {

namespace {

// Runs a program with optional arguments and collects its standard output, standard error and exit
// status. Output is drained from a pipe while the child runs; errors go to a temporary file read
// after the exit, so there is only one pipe to keep empty. runProgram is the same run with a
// default ProgramRun. The handles meant for the child are made inheritable, and the parent closes
// its own copies as soon as they have served.
std::wstring wide(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), n);
  result.resize(result.size() - 1);
  return result;
}

// One argument as the C runtime of the child splits the command line:
// quoted when it holds blanks or quotes, backslashes doubled before a quote.
std::wstring quoted(const std::wstring& argument) {
  // An empty argument must be quoted, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote, one
    // backslash becomes 1 * 2 + 1 = 3, the last one escaping the quote; before any other character
    // the count stays as it was.
    text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    text.push_back(c);
  }
  text.append(backslashes * 2, L'\\');
  return text + L"\"";
}

// A file for the child's standard error, deleted once closed.
HANDLE errorFile(SECURITY_ATTRIBUTES* inherit) {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, dir) == 0 || GetTempFileNameW(dir, L"lrk", 0, name) == 0) return INVALID_HANDLE_VALUE;
  // GetTempFileNameW has already created the file, so the open must accept an existing one.
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string readBack(HANDLE file) {
  std::string text;
  // The child's inherited handle shares this file position, which its writes have moved to the
  // end; without the rewind nothing would be read.
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return text;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
  return text;
}

}  // namespace

ProgramResult runProgram(const std::string& binary, const std::string& dir) { return runProgramWith(binary, dir, {}); }

ProgramResult runProgramWith(const std::string& binary, const std::string& dir, const ProgramRun& how) {
  ProgramResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
  // Both ends were created inheritable; the child is to get only the write end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE nothing =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE errors = errorFile(&inherit);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = writeEnd;
  startup.hStdError = errors != INVALID_HANDLE_VALUE ? errors : GetStdHandle(STD_ERROR_HANDLE);
  std::wstring commandLine = L"\"" + wide(binary) + L"\"";
  for (const std::string& argument : how.arguments) commandLine += L" " + quoted(wide(argument));
  std::wstring workingDir = wide(dir);
  PROCESS_INFORMATION process{};
  // CreateProcessW may modify the command line, hence the writable buffer.
  BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, workingDir.c_str(),
                                &startup, &process);
  CloseHandle(writeEnd);
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (started) {
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) result.output.append(chunk, got);
    // Waiting comes after the draining: a child blocked on a full pipe would never exit.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (GetExitCodeProcess(process.hProcess, &status)) result.exitStatus = static_cast<int>(status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (errors != INVALID_HANDLE_VALUE) result.errors = readBack(errors);
  }
  CloseHandle(readEnd);
  if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
  return result;
}

}  // namespace lark::testing
