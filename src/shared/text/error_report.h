// The line on standard error that goes with every stop: the program, what
// it was doing, the file as the operator wrote it and as the system was
// asked for it, and the reason in words. Standard output keeps its report
// line as it is; this line is for logs and the operator's eyes.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/platform/io_codes.h"
#include "shared/text/bounded_string.h"
#include "shared/text/run_context.h"
#include "shared/text/text_file.h"

namespace lark {

// The name every line begins with ("LARK-UPD"); set once at start.
void setProgramName(Run& run, std::string_view name);
std::string_view programName(const Run& run);

// Records the step that set code, and its file. The text-file layer calls
// this wherever a step fails, so the report names the file of the code
// that stops the program, whoever checks it.
void noteFailedStep(FileStep step, const TextFile& file, IoCode code);
// The same for a step on a file that no TextFile names.
void noteFailedStep(Run& run, FileStep step, std::string_view name, IoCode code);
// The close of written files as one step (closeFilesTogether), named by
// the first two.
void noteFailedPair(const TextFile& first, const TextFile& second, IoCode code);
// readInteger met a token that is not a number.
void noteInvalidNumber(const TextFile& file, std::string_view token);
// The token of the latest invalid number noted; empty when the latest
// note is of another failure.
std::string_view invalidNumberToken(const Run& run);

// The words the services gave with the latest failed step noted ("a
// folder of another user (eve), not entered"); empty when it had none.
std::string_view failureWords(const Run& run);

// Words that say more than the code, from services that know more (a dry
// run's memory, say): given just before they fail a call with code, they
// go with the step the text-file layer notes next for that code.
void noteFailureReason(Run& run, IoCode code, std::string_view reason);

// Says which setting named path (origin, a fixed text such as "LARKFILE=
// in LARK-UPD.CNF"), for the message of a stop on it; with coversBelow,
// every path that begins with it too (a mail directory's messages). A path
// named exactly goes before one below a directory; the latest note of the
// same path replaces the earlier.
void notePathOrigin(Run& run, std::string_view path, const char* origin, bool coversBelow = false);

// For a path that a check or a stop found missing: " - "C:" is a DOS drive
// letter, which this system does not have: write the path as it is on this
// system" (or the words for a network share) when it begins with what DOS
// meant as a drive or a share and this system took as a name; else empty.
TempString dosPathHint(const Run& run, std::string_view written);

// The code in words, as the manual pages list them: "file not found".
std::string_view reasonForCode(IoCode code);

// Writes the program's name, ": " and text to standard error as one line.
void writeErrorLine(Run& run, std::string_view text);

// The standard-error line of an error stop with this code.
void reportErrorStop(Run& run, IoCode code);

}  // namespace lark
