// The standard-error line of a stop, from what the failing step noted.
#include "shared/text/error_report.h"

#include <cstring>

#include "shared/platform/file_services.h"
#include "shared/text/bounded_string.h"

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

void keepText(char (&dest)[64], std::string_view text) {
  std::size_t n = text.size() < sizeof dest - 1 ? text.size() : sizeof dest - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// "NAME (path as the system is asked for it)"; a standard stream by its role.
void addFile(MessageLine& line, const NoteName& name, FileStep step) {
  if (name.chars[0] == '\0') {
    line.add(step == FileStep::Read || step == FileStep::Open ? "standard input" : "standard output");
    return;
  }
  char shown[512];
  std::size_t n = currentRun().services().systemPath(name.chars, shown, sizeof shown);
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
      return "cannot lock the working directory";
    case FileStep::Complete:
      return "cannot complete the interrupted commit of ";
  }
  return "cannot use ";
}

void addReason(MessageLine& line, IoCode code) {
  line.add(reasonForCode(code)).add(" (code ").addNumber(code).add(")");
}

void addNotedFailure(MessageLine& line, const FailureNote& note) {
  if (note.code == kInvalidNumber && note.detail[0] != '\0' && !note.detailIsReason) {
    line.add("cannot read a number from ");
    addFile(line, note.file, FileStep::Read);
    line.add(": \"").add(note.detail).add("\" is not a number (code ").addNumber(note.code).add(")");
    return;
  }
  line.add(doingWords(note.step));
  if (note.step != FileStep::Lock) addFile(line, note.file, note.step);
  if (note.second.chars[0] != '\0') {
    line.add(" and ");
    addFile(line, note.second, note.step);
  }
  line.add(": ");
  if (note.detailIsReason) {
    line.add(note.detail).add(" (code ").addNumber(note.code).add(")");
  } else {
    addReason(line, note.code);
  }
  // A read after an open that failed: the open's reason is the real one.
  if (note.code == kNotOpenForReading && note.openFailure != kIoOk) {
    line.add(", as its open failed: ");
    addReason(line, note.openFailure);
  }
}

}  // namespace

void setProgramName(std::string_view name) {
  char(&programName)[sizeof Run::programName] = currentRun().programName;
  std::size_t n = name.size() < sizeof programName - 1 ? name.size() : sizeof programName - 1;
  std::memcpy(programName, name.data(), n);
  programName[n] = '\0';
}

std::string_view programName() { return currentRun().programName; }

void noteFailedStep(FileStep step, const TextFile& file, IoCode code) {
  noteFailedStep(step, file.name.view(), code);
  currentRun().note.openFailure = file.openFailure;
}

void noteFailedStep(FileStep step, std::string_view name, IoCode code) {
  Run& run = currentRun();
  run.note = FailureNote{};
  run.note.code = code;
  run.note.step = step;
  run.note.file.take(name);
  if (run.reasonCode == code) {
    keepText(run.note.detail, run.reason);
    run.note.detailIsReason = true;
  }
  run.reasonCode = kIoOk;
}

void noteFailedPair(const TextFile& first, const TextFile& second, IoCode code) {
  noteFailedStep(FileStep::Finish, first, code);
  currentRun().note.second.take(second.name.view());
}

void noteInvalidNumber(const TextFile& file, std::string_view token) {
  noteFailedStep(FileStep::Read, file, kInvalidNumber);
  keepText(currentRun().note.detail, token);
}

std::string_view invalidNumberToken() {
  const FailureNote& note = currentRun().note;
  return note.code == kInvalidNumber && !note.detailIsReason ? std::string_view(note.detail) : std::string_view();
}

void noteFailureReason(IoCode code, std::string_view reason) {
  Run& run = currentRun();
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
void writeErrorLine(std::string_view text) {
  MessageLine line;
  line.add(programName()).add(": ").add(text).end();
  const std::string_view bytes = line.view();
  (void)currentRun().services().write(FileServices::standardError(),
                                      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void reportErrorStop(IoCode code) {
  MessageLine line;
  const FailureNote& note = currentRun().note;
  if (note.code == code) {
    addNotedFailure(line, note);
  } else {
    line.add("stopped: ");
    addReason(line, code);
  }
  writeErrorLine(line.view());
}

}  // namespace lark
