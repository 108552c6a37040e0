// Helpers shared by the opening, reading and writing steps of TextFile.
#pragma once

#include "shared/text/error_report.h"
#include "shared/text/text_file.h"

namespace lark::detail {

// Passes the buffered text on to the operating system and empties the
// buffer; gives the write's code (0 when all went well or nothing was held).
IoCode passOn(TextFile& file);

// Sets a failing step's code, as setIoError does, and notes the step and
// its file for the report of an error stop.
void fail(const TextFile& file, FileStep step, IoCode code);

// Copies the file's name into path as a NUL-terminated string.
void namePath(const TextFile& file, char (&path)[kFileNameCapacity + 1]);

}  // namespace lark::detail
