// Whether a run as root is in a setup that is root's alone, and the stop
// with the command to use instead when it is not.
#include "shared/run/root_setup.h"

#include <cstddef>
#include <string_view>

#include "shared/platform/file_services.h"
#include "shared/platform/process_events.h"
#include "shared/run/setup_check.h"
#include "shared/run/setup_problems.h"
#include "shared/text/bounded_string.h"
#include "shared/text/error_report.h"

namespace lark {

namespace {

// What makes the setup not root's alone; the first found, the directory
// before the settings file.
enum class RootDoubt : unsigned char {
  None,
  DirectoryOfOther,
  OpenDirectory,
  SettingsOfOther,
  OpenSettings,
  SettingsLink
};

struct RootFinding {
  RootDoubt doubt = RootDoubt::None;
  PathAccess access;  // of the directory or the settings file the doubt is about
  // The user whose runs wrote the setup's working files, when that is not
  // root and not the owner above: where the job runs as its own user in a
  // directory of the BBS program's, that is the user to run as.
  PathAccess jobFile;
  std::string_view jobFileName;
};

// The files every run of the programs rewrites: their owner is the user
// the job runs as.
constexpr std::string_view kJobFiles[] = {"LARK-UPD.NXT", "LARK-AGE.SYS", "LARK-AGE.DAT"};

void findJobUser(FileServices& services, RootFinding& found) {
  for (std::string_view name : kJobFiles) {
    char path[kFileNameCapacity + 1];
    path[name.copy(path, kFileNameCapacity)] = '\0';
    PathAccess access;
    if (services.examineAccess(path, &access) != kIoOk || !access.known || !access.exists || access.refused) {
      continue;
    }
    if (access.ownerIsSuperuser || access.ownerName[0] == '\0') return;
    if (std::string_view(access.ownerName) != std::string_view(found.access.ownerName)) {
      found.jobFile = access;
      found.jobFileName = name;
    }
    return;
  }
}

RootDoubt doubtOf(const PathAccess& access, RootDoubt ofOther, RootDoubt open) {
  if (!access.ownerIsSuperuser) return ofOther;
  return access.othersMayWrite ? open : RootDoubt::None;
}

RootFinding judgeSetup(Run& run, std::string_view settingsName) {
  RootFinding found;
  if (!runsAsSuperuser()) return found;
  FileServices& services = run.services();
  if (services.examineAccess(".", &found.access) != kIoOk || !found.access.known || !found.access.userIsSuperuser ||
      !found.access.exists) {
    return found;
  }
  found.doubt = doubtOf(found.access, RootDoubt::DirectoryOfOther, RootDoubt::OpenDirectory);
  if (found.doubt == RootDoubt::DirectoryOfOther) findJobUser(services, found);
  if (found.doubt != RootDoubt::None) return found;
  char name[kFileNameCapacity + 1];
  name[settingsName.copy(name, kFileNameCapacity)] = '\0';
  if (services.examineAccess(name, &found.access) != kIoOk || !found.access.exists || found.access.refused) {
    return found;
  }
  found.doubt = doubtOf(found.access, RootDoubt::SettingsOfOther, RootDoubt::OpenSettings);
  if (found.doubt == RootDoubt::SettingsOfOther) findJobUser(services, found);
  // The settings are judged here and read by a later open of the name: a
  // link, even root's own, may lead into a directory where another user
  // swaps the file it names between the two.
  if (found.doubt == RootDoubt::None && found.access.isLink) found.doubt = RootDoubt::SettingsLink;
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

// The command as given: the program, -C and the mode.
void addCommandWords(StopLine& line, const ProgramIdentity& program, const CommandLine& command) {
  line.add(program.name);
  if (command.directory != nullptr) {
    line.add(" -C ");
    addShellWord(line, command.directory);
  }
  if (command.mode == RunMode::Check) line.add(" --check");
  if (command.mode == RunMode::DryRun) line.add(" --dry-run");
  if (command.startAt != kNoStartAt) line.add(" --start-at=").add(numberText(command.startAt));
}

// The command as given, for the user named.
void addCommand(StopLine& line, std::string_view user, const ProgramIdentity& program, const CommandLine& command) {
  line.add("runuser -u ").add(user).add(" -- ");
  addCommandWords(line, program, command);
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
    case RootDoubt::SettingsLink:
      line.add("run as root with a ").add(settingsName).add(" that is a symbolic link");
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
  if (found.doubt == RootDoubt::SettingsLink) {
    line.add(" - put the file itself in its place, or run it as the job's user: ");
    addCommand(line, "USER", program, command);
    return;
  }
  const std::string_view jobUser(found.jobFile.ownerName);
  if (!jobUser.empty()) {
    line.add(" - run it as the job's user, ").add(jobUser).add(", whose runs wrote ").add(found.jobFileName);
    line.add(": ");
    addCommand(line, jobUser, program, command);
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

// The path one setting names, with the name below it, in the DOS form the
// run's opens take.
bool settingPathText(const SettingPath& path, char (&text)[kFileNameCapacity + 1]) {
  const std::size_t total = path.value.size() + path.below.size();
  if (total > kFileNameCapacity) return false;
  std::size_t n = path.value.copy(text, kFileNameCapacity);
  n += path.below.copy(text + n, kFileNameCapacity - n);
  text[n] = '\0';
  return true;
}

void addPathReason(StopLine& line, const SettingPath& path, const PathAccess& access) {
  line.add("run as root with ").add(path.key).add(" \"").add(path.value).add("\" on a path through ");
  if (access.doubtOfOther) {
    const std::string_view owner(access.doubtOwnerName);
    line.add("a directory of ").add(owner.empty() ? "another user" : owner);
  } else {
    line.add("a directory that users other than root may write");
  }
  line.add(" (").add(access.doubtOnTheWay).add(")");
}

void addPathRemedy(StopLine& line, const PathAccess& access, const Run& run) {
  const std::string_view owner(access.doubtOwnerName);
  const bool named = access.doubtOfOther && !owner.empty();
  if (named) {
    line.add(" - run it as ").add(owner).add(": ");
  } else {
    line.add(access.doubtOfOther ? " - run it as the user it is for: "
                                 : " - let root alone write it (chmod go-w), or run it as the job's user: ");
  }
  line.add("runuser -u ").add(named ? owner : std::string_view("USER")).add(" -- ").add(run.rootRerun);
}

}  // namespace

Stop refuseRootOnOpenPaths(Run& run, std::span<const SettingPath> paths) {
  if (run.rootRerun[0] == '\0') return {};
  for (const SettingPath& path : paths) {
    char text[kFileNameCapacity + 1];
    PathAccess access;
    if (!settingPathText(path, text) || run.services().examineAccess(text, &access) != kIoOk || !access.known ||
        !access.userIsSuperuser || access.doubtOnTheWay[0] == '\0') {
      continue;
    }
    const bool checking = run.rootChecking;
    StopLine line;
    addPathReason(line, path, access);
    line.add(": a user who may change it could send root to any file, so ");
    line.add(checking ? "a run stops here with status 1" : "nothing was read or changed");
    addPathRemedy(line, access, run);
    if (!checking) {
      writeErrorLine(run, line.view());
      return Stop::end(kUnusableSetup);
    }
    checkLongProblem(run, line.view());
    return endCheck(run);
  }
  return {};
}

Stop refuseRootInSharedSetup(Run& run, const ProgramIdentity& program, const CommandLine& line) {
  run.rootRerun[0] = '\0';
  const RootFinding found = judgeSetup(run, program.settingsName);
  if (found.access.known && found.access.userIsSuperuser) {
    StopLine words;
    addCommandWords(words, program, line);
    const std::string_view kept = words.view().substr(0, sizeof run.rootRerun - 1);
    run.rootRerun[kept.copy(run.rootRerun, kept.size())] = '\0';
    run.rootChecking = line.mode == RunMode::Check;
  }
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
