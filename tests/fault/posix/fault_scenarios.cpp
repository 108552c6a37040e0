// Scenario directories, laid out byte for byte with CR LF line ends, and
// the setups whose files must be rewritten in place: a hard-linked
// database, a database in a directory that takes no new file, a database
// whose owner a new file cannot take (the programs run as another user);
// and some of them on a file system that acts as FAT does.
#include "fault/posix/fault_scenarios.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "support/months.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::fault {

namespace {

using testing::crlf;

const std::string kDatabase = "ADDRESS.TXT";
const std::vector<std::string> kProtected = {kDatabase, "LARKP.OLD", "LARK-UPD.NXT", "LARK-AGE.DAT", "LARK-AGE.SYS"};

std::string entryLine(const std::string& call, const std::string& route) {
  return "@ " + call + "  " + call + "." + route;
}

// The call of entry i: distinct for i up to 9999.
std::string callOf(int i) { return "QQ" + std::to_string(i) + (i < 100 ? "AB" : ""); }

std::string entryLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += entryLine(callOf(i), "#RGN.ST.CTRY.CONT") + "\r\n";
  return text;
}

std::string routingLine(const std::string& call, const std::string& route) {
  return "R:920314/0203Z @:" + call + "." + route + " #:4711";
}

void addMailTree(Tree& tree) {
  tree["bbs"] = kDirectoryMark;
  for (int d = 0; d < 10; ++d) tree["bbs/MAIL" + std::to_string(d)] = kDirectoryMark;
}

// A message of routing lines followed by a blank line and its text.
std::string message(std::initializer_list<std::string> routingLines) {
  std::string text;
  for (const std::string& line : routingLines) text += line + "\r\n";
  return text + crlf({"", "Subject: test", "Hello"});
}

// Both programs' settings stand in every scenario, so that either may run
// after a stop.
void addSettings(Tree& tree, const std::string& database = kDatabase) {
  std::string dosPath = database;
  for (char& c : dosPath) c = c == '/' ? '\\' : c;
  tree["LARK-UPD.CNF"] = crlf({"LARKFILE=" + dosPath, "BBSMAILDIR=bbs\\", "AGEOK=OK"});
  tree["LARK-AGE.CNF"] = crlf({"LARKFILE=" + dosPath, "AGE=3"});
}

std::string monthsAgo(int back) { return std::to_string(testing::monthsAgo(back)); }

Scenario updateFirstRun() {
  Scenario s{"LARK-UPD first run, no database", testing::updateProgram(), {}, kProtected, testing::ageingProgram(), {}};
  addSettings(s.before);
  addMailTree(s.before);
  s.before["bbs/MAIL0/M_000100.MES"] =
      message({routingLine("QQ1AAA", "#RGN.ST.CTRY.CONT"), routingLine("QQ2BBB", "#NDS.DEU.EU")});
  s.before["bbs/MAIL1/M_000101.MES"] = message({routingLine("QQ3CCC", "#HES.DEU.EU")});
  s.documented["LARK-UPD.NXT"] = crlf({"bbs\\MAIL0\\M_000100.MES"});
  return s;
}

Scenario updateNormalRun() {
  Scenario s{"LARK-UPD with updates, additions and AGEOK=OK",
             testing::updateProgram(),
             {},
             kProtected,
             testing::ageingProgram(),
             {}};
  addSettings(s.before);
  s.before[kDatabase] = crlf({"; addresses of the BBS", "#***START"}) + entryLines(6);
  s.before["LARKP.OLD"] = crlf({"; an older backup", "#***START"}) + entryLines(2);
  s.before["LARK-UPD.NXT"] = crlf({"bbs\\MAIL8\\M_000128.MES"});
  s.before["LARK-AGE.DAT"] = crlf({"1", "0"});
  s.before["LARK-AGE.SYS"] = crlf({"3", "0", "1"});
  addMailTree(s.before);
  s.before["bbs/MAIL8/M_000128.MES"] =
      message({routingLine(callOf(2), "#NEW.ST.CTRY.CONT"), routingLine("QQ7NEW", "#NDS.DEU.EU")});
  s.before["bbs/MAIL9/M_000129.MES"] =
      message({routingLine(callOf(4), "#RGN.ST.CTRY.CONT"), routingLine("QQ8NEW", "#BAY.DEU.EU")});
  s.before["bbs/MAIL0/M_000130.MES"] = message({routingLine(callOf(2), "#OTHER.DEU.EU")});
  return s;
}

// --start-at over the start message of that setup: LARK-UPD.NXT is
// replaced as the end of a run replaces it, and nothing else changes.
Scenario updateStartAt() {
  Scenario s = updateNormalRun();
  s.name = "LARK-UPD --start-at=130, moving the start of the walk";
  s.arguments = {"--start-at=130"};
  return s;
}

// The same run keeping the flags in place and walking past a missing
// message: the flags are read before anything is written, the listings of
// the mail subdirectories come at the gap.
Scenario updateKeepingFlagsPastAGap() {
  Scenario s = updateNormalRun();
  s.name = "LARK-UPD with AGEKEEP=OK and SKIPGAPS=OK past a missing message";
  s.before["LARK-UPD.CNF"] += crlf({"AGEKEEP=OK", "SKIPGAPS=OK"});
  s.before["bbs/MAIL2/M_000132.MES"] = message({routingLine(callOf(5), "#LATE.DEU.EU")});
  return s;
}

Scenario updateFullTable() {
  Scenario s{"LARK-UPD with a full table and lines beyond the 1850th",
             testing::updateProgram(),
             {},
             kProtected,
             testing::ageingProgram(),
             {}};
  addSettings(s.before);
  s.before[kDatabase] = crlf({"; a full database", "#***START"}) + entryLines(1853);
  s.before["LARK-UPD.NXT"] = crlf({"bbs\\MAIL0\\M_000100.MES"});
  addMailTree(s.before);
  s.before["bbs/MAIL0/M_000100.MES"] =
      message({routingLine(callOf(1), "#NEW.ST.CTRY.CONT"), routingLine("QQ9NEW", "#NDS.DEU.EU")});
  s.before["bbs/MAIL1/M_000101.MES"] = message({routingLine(callOf(1850), "#X.DEU.EU"), routingLine("Q", "#Y")});
  return s;
}

Scenario ageing(const std::string& name) {
  Scenario s{name, testing::ageingProgram(), {}, kProtected, testing::updateProgram(), {}};
  addSettings(s.before);
  addMailTree(s.before);
  s.before[kDatabase] = crlf({"; addresses of the BBS", "#***START"}) + entryLines(8);
  s.before["LARKP.OLD"] = crlf({"; an older backup", "#***START"}) + entryLines(3);
  s.before["LARK-UPD.NXT"] = crlf({"bbs\\MAIL0\\M_000100.MES"});
  return s;
}

// Flags and ages: seen entries go back to 0, the rest grow by two months,
// two entries without an age start at 0, and those beyond 3 go.
Scenario ageingCaseA() {
  Scenario s = ageing("LARK-AGE case A, flags and ages, with deletions");
  s.before["LARK-AGE.DAT"] = crlf({"1", "0", "0", "1", "0", "0", "0", "1"});
  s.before["LARK-AGE.SYS"] = crlf({monthsAgo(2), "4", "1", "2", "9", "0", "3"});
  return s;
}

Scenario ageingCaseB() {
  Scenario s = ageing("LARK-AGE case B, flags alone");
  s.before["LARK-AGE.DAT"] = crlf({"1", "0", "0", "1", "0", "0", "0", "1"});
  return s;
}

Scenario ageingCaseC() {
  Scenario s = ageing("LARK-AGE case C, ages alone, with deletions");
  s.before["LARK-AGE.SYS"] = crlf({monthsAgo(3), "0", "1", "2", "0", "5", "0", "1", "0"});
  return s;
}

// The programs run as this user, with the database's group as their own
// extra group, when a scenario needs an ordinary user.
constexpr uid_t kOrdinaryUser = 65534;
constexpr gid_t kOrdinaryGroup = 65534;
constexpr gid_t kDatabaseGroup = 4242;

std::string ordinaryUser() {
  return std::to_string(kOrdinaryUser) + ":" + std::to_string(kOrdinaryGroup) + ":" + std::to_string(kDatabaseGroup);
}

// Everything below root becomes the ordinary user's.
void giveToOrdinaryUser(const std::string& root) {
  namespace fs = std::filesystem;
  EXPECT_EQ(chown(root.c_str(), kOrdinaryUser, kOrdinaryGroup), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    EXPECT_EQ(lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryGroup), 0);
  }
}

// A second name for the database, outside the directory: it must keep
// naming the same file, which therefore cannot be replaced by a rename.
Scenario withHardLinkedDatabase(Scenario s) {
  s.name += ", the database hard-linked";
  s.prepare = [](const std::string& root, const std::string& outside) {
    const std::string link = outside + "/ADDRESS.LNK";
    (void)unlink(link.c_str());
    EXPECT_EQ(::link((root + "/" + kDatabase).c_str(), link.c_str()), 0);
  };
  return s;
}

// The database in a directory the ordinary user may write files in but not
// add files to: its new content is staged in the working directory.
Scenario withDatabaseInALockedDirectory(Scenario s) {
  const std::string moved = "db/" + kDatabase;
  s.name += ", the database in a directory that takes no new file";
  s.before[moved] = s.before.at(kDatabase);
  s.before.erase(kDatabase);
  s.before["db"] = kDirectoryMark;
  addSettings(s.before, moved);
  for (std::string& name : s.files) name = name == kDatabase ? moved : name;
  s.user = ordinaryUser();
  s.prepare = [](const std::string& root, const std::string& /*outside*/) {
    giveToOrdinaryUser(root);
    EXPECT_EQ(chmod((root + "/db").c_str(), 0555), 0);
  };
  return s;
}

// The database owned by root and shared with the BBS's group, as a job run
// by that group's user finds it: a new file could not be given root's
// ownership.
Scenario withDatabaseOwnedByAnother(Scenario s) {
  s.name += ", the database root's and the group's";
  s.user = ordinaryUser();
  s.prepare = [](const std::string& root, const std::string& /*outside*/) {
    giveToOrdinaryUser(root);
    const std::string database = root + "/" + kDatabase;
    EXPECT_EQ(chown(database.c_str(), 0, kDatabaseGroup), 0);
    EXPECT_EQ(chmod(database.c_str(), 0664), 0);
  };
  return s;
}

// The same setup on a FAT file system: no modes or owners to keep, and
// no ftruncate that does not shrink the file.
Scenario onFat(Scenario s) {
  s.name += ", on FAT";
  s.fat = true;
  return s;
}

}  // namespace

std::vector<Scenario> faultScenarios() {
  return {updateFirstRun(),
          updateNormalRun(),
          updateFullTable(),
          ageingCaseA(),
          ageingCaseB(),
          ageingCaseC(),
          withHardLinkedDatabase(updateNormalRun()),
          withHardLinkedDatabase(ageingCaseA()),
          withDatabaseInALockedDirectory(updateNormalRun()),
          withDatabaseInALockedDirectory(ageingCaseA()),
          withDatabaseOwnedByAnother(updateNormalRun()),
          withDatabaseOwnedByAnother(ageingCaseA()),
          updateKeepingFlagsPastAGap(),
          updateStartAt(),
          onFat(updateNormalRun()),
          onFat(withHardLinkedDatabase(updateNormalRun())),
          onFat(withHardLinkedDatabase(ageingCaseA()))};
}

}  // namespace lark::fault
