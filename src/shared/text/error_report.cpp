// The standard-error line of a stop, from what the failing step noted.
#include "shared/text/error_report.h"

#include <cstring>

#include "shared/platform/file_services.h"
#include "shared/text/bounded_string.h"
#include "shared/text/text_file_internal.h"

namespace lark {

namespace {

// A line being put together in fixed storage; what does not fit is cut.
class MessageLine {
 public:
  MessageLine& add(std::string_view text) {
    for (char c : text) {
      if (length_ < kCapacity) chars_[length_++] = c;
    }
    return *this;
  }
  MessageLine& addNumber(IoCode value) { return add(numberText(value)); }
  // Ends the line as standard error ends lines, past what add() may fill.
  void end() {
    for (char c : kErrorLineEnd) chars_[length_++] = c;
  }
  [[nodiscard]] std::string_view view() const { return {chars_, length_}; }

 private:
  static constexpr std::size_t kCapacity = 1024;
  char chars_[kCapacity + kErrorLineEnd.size()] = {};
  std::size_t length_ = 0;
};

template <std::size_t kSize>
void keepText(char (&dest)[kSize], std::string_view text) {
  std::size_t n = text.size() < sizeof dest - 1 ? text.size() : sizeof dest - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// "NAME (path as the system is asked for it)"; a standard stream by its role.
void addFile(const Run& run, MessageLine& line, const NoteName& name, FileStep step) {
  if (name.chars[0] == '\0') {
    line.add(step == FileStep::Read || step == FileStep::Open ? "standard input" : "standard output");
    return;
  }
  char shown[512];
  std::size_t n = run.services().systemPath(name.chars, shown, sizeof shown);
  line.add(name.view()).add(" (").add(std::string_view(shown, n)).add(")");
}

std::string_view doingWords(FileStep step) {
  switch (step) {
    case FileStep::Open:
      return "cannot open ";
    case FileStep::OpenForWriting:
      return "cannot open for writing ";
    case FileStep::Read:
      return "cannot read ";
    case FileStep::Write:
      return "cannot write ";
    case FileStep::Finish:
      return "cannot finish writing ";
    case FileStep::Close:
      return "cannot close ";
    case FileStep::Delete:
      return "cannot delete ";
    case FileStep::Lock:
      return "cannot lock the working directory with ";
    case FileStep::Complete:
      return "cannot complete the interrupted commit of ";
  }
  return "cannot use ";
}

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The setting that named the file: the one that names it exactly, else the
// directory it lies below.
const char* originOf(const Run& run, std::string_view name) {
  const PathOrigin* below = nullptr;
  for (const PathOrigin& origin : run.pathOrigins) {
    if (origin.origin == nullptr) continue;
    if (origin.path.view() == name && !origin.coversBelow) return origin.origin;
    if (origin.coversBelow && startsWith(name, origin.path.view())) below = &origin;
  }
  return below != nullptr ? below->origin : nullptr;
}

void addOrigin(const Run& run, MessageLine& line, const NoteName& name) {
  const char* origin = originOf(run, name.view());
  if (origin != nullptr) line.add(", named by ").add(origin);
}

void addDosHint(const Run& run, MessageLine& line, const NoteName& name, IoCode cause) {
  if (cause != kFileNotFound && cause != kPathNotFound) return;
  line.add(dosPathHint(run, name.view()));
}

void addNotedFailure(const Run& run, MessageLine& line, const FailureNote& note) {
  // A read or write of a file whose open failed: the open's failure is the cause.
  const bool afterOpen =
      (note.code == kNotOpenForReading || note.code == kNotOpenForWriting) && note.openFailure != kIoOk;
  const IoCode cause = afterOpen ? note.openFailure : note.code;
  if (note.code == kInvalidNumber && note.detail[0] != '\0' && !note.detailIsReason) {
    line.add("\"").add(note.detail).add("\" is not a number: ");
  } else if (note.detailIsReason) {
    line.add(note.detail).add(": ");
  } else {
    line.add(reasonForCode(cause)).add(": ");
  }
  line.add(doingWords(note.step));
  addFile(run, line, note.file, note.step);
  addOrigin(run, line, note.file);
  if (note.second.chars[0] != '\0') {
    line.add(" and ");
    addFile(run, line, note.second, note.step);
    addOrigin(run, line, note.second);
  }
  addDosHint(run, line, note.file, cause);
  line.add(" (code ").addNumber(note.code);
  if (afterOpen) line.add(", as its open failed with code ").addNumber(note.openFailure);
  line.add(")");
}

}  // namespace

// A path of the DOS form that this system reads otherwise: a drive letter
// ("C:\BBS\") or a network share ("\\SERVER\"), which the system took as
// a directory of that name. Where the system knows drives the path is shown
// as written, and nothing is said.
TempString dosPathHint(const Run& run, std::string_view written) {
  const bool driveLetter = written.size() >= 2 && written[1] == ':' &&
                           ((written[0] >= 'A' && written[0] <= 'Z') || (written[0] >= 'a' && written[0] <= 'z'));
  const bool share = startsWith(written, "\\\\");
  if (!driveLetter && !share) return {};
  char path[kFileNameCapacity + 1];
  path[written.copy(path, kFileNameCapacity)] = '\0';
  char shown[512];
  const std::size_t n = run.services().systemPath(path, shown, sizeof shown);
  if (startsWith(std::string_view(shown, n), written.substr(0, 2))) return {};
  if (driveLetter) {
    return concatStrings(" - \"", written.substr(0, 2),
                         "\" is a DOS drive letter, which this system does not have: write the path as it is on "
                         "this system");
  }
  const std::size_t serverEnd = written.find('\\', 2);
  return concatStrings(" - \"", written.substr(0, serverEnd),
                       "\" names a DOS network share: mount it, and write the path as it is on this system");
}

void setProgramName(Run& run, std::string_view name) {
  char(&programName)[sizeof Run::programName] = run.programName;
  std::size_t n = name.size() < sizeof programName - 1 ? name.size() : sizeof programName - 1;
  std::memcpy(programName, name.data(), n);
  programName[n] = '\0';
}

std::string_view programName(const Run& run) { return run.programName; }

void noteFailedStep(FileStep step, const TextFile& file, IoCode code) {
  Run& run = *file.run;
  // The words of the open that failed, which a read that finds the file
  // not open gives as its cause.
  const bool openNoted = run.note.detailIsReason && run.note.code == file.openFailure &&
                         (run.note.step == FileStep::Open || run.note.step == FileStep::OpenForWriting) &&
                         run.note.file.view() == file.name.view();
  char openWords[sizeof run.note.detail];
  std::memcpy(openWords, run.note.detail, sizeof openWords);
  noteFailedStep(run, step, file.name.view(), code);
  run.note.openFailure = file.openFailure;
  if (file.openFailure != kIoOk && openNoted && !run.note.detailIsReason) {
    std::memcpy(run.note.detail, openWords, sizeof openWords);
    run.note.detailIsReason = true;
  }
}

void noteFailedStep(Run& run, FileStep step, std::string_view name, IoCode code) {
  run.note = FailureNote{};
  run.note.code = code;
  run.note.step = step;
  run.note.file.take(name);
  const std::string_view servicesWords = run.services().takeFailureWords(code);
  if (run.reasonCode == code) {
    keepText(run.note.detail, run.reason);
    run.note.detailIsReason = true;
  } else if (!servicesWords.empty()) {
    keepText(run.note.detail, servicesWords);
    run.note.detailIsReason = true;
  }
  run.reasonCode = kIoOk;
}

void notePathOrigin(Run& run, std::string_view path, const char* origin, bool coversBelow) {
  PathOrigin* free = nullptr;
  for (PathOrigin& slot : run.pathOrigins) {
    if (slot.origin != nullptr && slot.path.view() == path && slot.coversBelow == coversBelow) free = &slot;
    if (slot.origin == nullptr && free == nullptr) free = &slot;
  }
  if (free == nullptr || path.empty()) return;
  free->path.take(path);
  free->origin = origin;
  free->coversBelow = coversBelow;
}

void noteFailedPair(const TextFile& first, const TextFile& second, IoCode code) {
  noteFailedStep(FileStep::Finish, first, code);
  first.run->note.second.take(second.name.view());
}

void noteInvalidNumber(const TextFile& file, std::string_view token) {
  noteFailedStep(FileStep::Read, file, kInvalidNumber);
  keepText(file.run->note.detail, token);
}

std::string_view invalidNumberToken(const Run& run) {
  const FailureNote& note = run.note;
  return note.code == kInvalidNumber && !note.detailIsReason ? std::string_view(note.detail) : std::string_view();
}

std::string_view failureWords(const Run& run) {
  return run.note.detailIsReason ? std::string_view(run.note.detail) : std::string_view();
}

void noteFailureReason(Run& run, IoCode code, std::string_view reason) {
  run.reasonCode = code;
  keepText(run.reason, reason);
}

std::string_view reasonForCode(IoCode code) {
  switch (code) {
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kDiskWriteError:
      return "disk full";
    case kFileNotNamed:
      return "file not named";
    case kFileNotOpen:
      return "file not open";
    case kNotOpenForReading:
      return "file not open for reading";
    case kNotOpenForWriting:
      return "file not open for writing";
    case kInvalidNumber:
      return "invalid number";
    case kWriteProtected:
      return "write-protected medium";
    case kDriveNotReady:
      return "drive not ready";
    case kDeviceWriteFault:
      return "write fault";
    case kDeviceReadFault:
      return "read fault";
    case kGeneralFailure:
      return "general failure";
    default:
      return code > kWriteProtected && code <= kWriteProtected + 31 ? "device failure" : "error";
  }
}

// One write for the whole line, so that the lines of processes sharing the
// stream stay whole. Nothing is reported back: there is nowhere to say it.
void writeErrorLine(Run& run, std::string_view text) {
  // The console's held text goes first: where both streams reach one file
  // (a job's log, its mail) the error line would otherwise land inside a
  // console line. A console that cannot take it now fails its next write.
  TextFile& console = run.standardOutput;
  if (console.state == FileState::OpenForWriting) (void)detail::passOn(console);
  MessageLine line;
  line.add(programName(run)).add(": ").add(text).end();
  const std::string_view bytes = line.view();
  (void)run.services().write(FileServices::standardError(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             bytes.size());
}

void reportErrorStop(Run& run, IoCode code) {
  MessageLine line;
  const FailureNote& note = run.note;
  if (note.code == code) {
    addNotedFailure(run, line, note);
  } else {
    line.add(reasonForCode(code)).add(": the run stopped (code ").addNumber(code).add(")");
  }
  writeErrorLine(run, line.view());
}

}  // namespace lark
