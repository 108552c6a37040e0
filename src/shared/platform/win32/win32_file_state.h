// What the Win32 file services keep between calls: the open files, the
// commit's plan and the input that a commit of two files deletes.
#pragma once

#include "shared/platform/win32/win32_commit_files.h"
#include "shared/platform/win32/win32_open_files.h"
#include "shared/platform/win32/win32_path.h"

namespace lark {

using SystemOpenFile = Win32OpenFile;
using SystemPath = WidePath;
using SystemCommitFiles = Win32CommitFiles;

struct SystemFileState {
  Win32OpenFileTable files;
  Win32CommitFiles commitFiles;
  WidePath consumed;  // found by judgeConsumed for the commitPair that follows
};

}  // namespace lark
