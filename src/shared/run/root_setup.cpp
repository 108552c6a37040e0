// Whether a run as root is in a setup that is root's alone, and the stop
// with the command to use instead when it is not.
#include "shared/run/root_setup.h"

#include <cstddef>
#include <string_view>

#include "shared/platform/file_services.h"
#include "shared/run/setup_check.h"
#include "shared/run/setup_problems.h"
#include "shared/text/bounded_string.h"
#include "shared/text/error_report.h"

namespace lark {

namespace {

// What makes the setup not root's alone; the first found, the directory
// before the settings file.
enum class RootDoubt : unsigned char { None, DirectoryOfOther, OpenDirectory, SettingsOfOther, OpenSettings };

struct RootFinding {
  RootDoubt doubt = RootDoubt::None;
  PathAccess access;  // of the directory or the settings file the doubt is about
};

RootDoubt doubtOf(const PathAccess& access, RootDoubt ofOther, RootDoubt open) {
  if (!access.ownerIsSuperuser) return ofOther;
  return access.othersMayWrite ? open : RootDoubt::None;
}

RootFinding judgeSetup(Run& run, std::string_view settingsName) {
  RootFinding found;
  FileServices& services = run.services();
  if (services.examineAccess(".", &found.access) != kIoOk || !found.access.known || !found.access.userIsSuperuser ||
      !found.access.exists) {
    return found;
  }
  found.doubt = doubtOf(found.access, RootDoubt::DirectoryOfOther, RootDoubt::OpenDirectory);
  if (found.doubt != RootDoubt::None) return found;
  char name[kFileNameCapacity + 1];
  name[settingsName.copy(name, kFileNameCapacity)] = '\0';
  if (services.examineAccess(name, &found.access) != kIoOk || !found.access.exists || found.access.refused) {
    return found;
  }
  found.doubt = doubtOf(found.access, RootDoubt::SettingsOfOther, RootDoubt::OpenSettings);
  return found;
}

// A line longer than a TempString holds: the directory -C names may be long.
class StopLine {
 public:
  StopLine& add(std::string_view text) {
    for (char c : text) {
      if (length_ < sizeof chars_) chars_[length_++] = c;
    }
    return *this;
  }
  [[nodiscard]] std::string_view view() const { return {chars_, length_}; }

 private:
  char chars_[1024] = {};
  std::size_t length_ = 0;
};

bool isPlainInShell(char c) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return letter || std::string_view("_-./+,:=@%").find(c) != std::string_view::npos;
}

// A word as a shell takes it back: in single quotes unless it is plain.
void addShellWord(StopLine& line, std::string_view word) {
  bool plain = !word.empty();
  for (char c : word) plain = plain && isPlainInShell(c);
  if (plain) {
    line.add(word);
    return;
  }
  line.add("'");
  for (char c : word) line.add(c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1));
  line.add("'");
}

// The command as given, for the user named: the program, -C and the mode.
void addCommand(StopLine& line, std::string_view user, const ProgramIdentity& program, const CommandLine& command) {
  line.add("runuser -u ").add(user).add(" -- ").add(program.name);
  if (command.directory != nullptr) {
    line.add(" -C ");
    addShellWord(line, command.directory);
  }
  if (command.mode == RunMode::Check) line.add(" --check");
  if (command.mode == RunMode::DryRun) line.add(" --dry-run");
  if (command.startAt != kNoStartAt) line.add(" --start-at=").add(numberText(command.startAt));
}

void addReason(StopLine& line, const RootFinding& found, std::string_view settingsName) {
  const std::string_view owner(found.access.ownerName);
  switch (found.doubt) {
    case RootDoubt::DirectoryOfOther:
      line.add("run as root in a directory of ").add(owner.empty() ? "another user" : owner);
      break;
    case RootDoubt::OpenDirectory:
      line.add("run as root in a directory that users other than root may write");
      break;
    case RootDoubt::SettingsOfOther:
      line.add("run as root with a ").add(settingsName).add(" of ").add(owner.empty() ? "another user" : owner);
      break;
    case RootDoubt::OpenSettings:
      line.add("run as root with a ").add(settingsName).add(" that users other than root may write");
      break;
    case RootDoubt::None:
      break;
  }
}

void addRemedy(StopLine& line, const RootFinding& found, std::string_view settingsName, const ProgramIdentity& program,
               const CommandLine& command) {
  const std::string_view owner(found.access.ownerName);
  if (found.doubt == RootDoubt::OpenDirectory || found.doubt == RootDoubt::OpenSettings) {
    line.add(" - let root alone write ").add(found.doubt == RootDoubt::OpenDirectory ? "it" : settingsName);
    line.add(" (chmod go-w), or run it as the job's user: ");
    addCommand(line, "USER", program, command);
    return;
  }
  if (owner.empty()) {
    line.add(" - run it as the user it is for: ");
    addCommand(line, "USER", program, command);
    return;
  }
  line.add(" - run it as ").add(owner).add(": ");
  addCommand(line, owner, program, command);
}

}  // namespace

Stop refuseRootInSharedSetup(Run& run, const ProgramIdentity& program, const CommandLine& line) {
  const RootFinding found = judgeSetup(run, program.settingsName);
  if (found.doubt == RootDoubt::None) return {};
  const bool checking = line.mode == RunMode::Check;
  StopLine text;
  addReason(text, found, program.settingsName);
  text.add(": its settings could send root to any file, so ");
  text.add(checking ? "a run stops here with status 1" : "nothing was read or changed");
  addRemedy(text, found, program.settingsName, program, line);
  if (!checking) {
    writeErrorLine(run, text.view());
    return Stop::end(kUnusableSetup);
  }
  startCheck(run, program.name);
  checkLongProblem(run, text.view());
  return endCheck(run);
}

}  // namespace lark
