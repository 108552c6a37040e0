// LARK-UPD --check end to end: the report of what is in force and what is
// wrong, status 0 exactly when a run would work (a real run on a twin of
// the directory says whether it does), and no file touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_platform.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

// Lays out LARK-UPD setups in scratch directories, runs the program with --check on each and
// compares the complete output, the exit status and the directory contents. A case holds a
// function that writes the setup, the report lines expected between the fixed first and last line,
// and the status. The test works out the last line itself from the starred lines and the case's
// hazard count. It then lays the same setup out a second time and does a real run there, which has
// to succeed or fail just as the check foretold. The constants here are shared by many cases, so
// changing one changes what many reports must say.
const std::string kConfig = crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK", "AGEKEEP=OK"});
// The report counts the marker among the lines up to it, so this is 2 lines and then 2 entry
// lines. Those counts are written out in the expected reports and in kMovedAway, and have to
// follow any change here.
const std::string kDatabase = crlf({"Our BBSs", "#***START", "@ QQ1AAA  QQ1AAA.#A", "@ QQ2BBB  QQ2BBB.#B"});

const std::string kHead = "*** Checking the setup of LARK-UPD";
// These are compared character by character, padding included. The order matters twice: it is the
// order of the report, and the GapSkipped case picks the first four by index because only its
// SKIPGAPS line differs.
const std::string kSettings[] = {"LARKFILE=   \"ADDRESS.TXT\"", "BBSMAILDIR= \"bbs\\\"",
                                 "AGEOK=      \"OK\": seen flags are written",
                                 "AGEKEEP=    \"OK\": the flags in LARK-AGE.DAT are kept", "SKIPGAPS=   not set"};
// Expected only when a report has neither problems nor hazards; laterRunsLine chooses between this
// and the longer ending.
const std::string kWorks = "*** A run would work.";

// The path in parentheses comes from asOpened rather than being spelt out, so the expected line
// follows whatever form the name takes on the system the test runs on.
std::string databaseLine(const std::string& what) {
  return "Database ADDRESS.TXT (" + asOpened("ADDRESS.TXT") + "): " + what;
}

// A message lies in the folder named after the last digit of its number, as 000101 lies in MAIL1,
// so a full tree needs all ten. If one is absent the check warns, and if none is there it reports
// a problem.
void mailTree(const ScratchDir& dir) {
  for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(std::string("bbs/MAIL") + digit);
}

// A setup that works: a database, the start file, the start message, flags.
void workingSetup(const ScratchDir& dir) {
  // Many cases call this first and then write one of these files again. The second write replaces
  // the first, so a case shows only what differs from a working setup.
  dir.write("LARK-UPD.CNF", kConfig);
  dir.write("ADDRESS.TXT", kDatabase);
  dir.write("LARK-UPD.NXT", crlf({"bbs\\MAIL0\\M_000100.MES"}));
  // One line for each entry of kDatabase. The report's "2 seen flags" counts lines, so the "0" is
  // counted as well, and a third line would already be one too many.
  dir.write("LARK-AGE.DAT", crlf({"1", "0"}));
  mailTree(dir);
  // This is the only message, so the walk scans 100 and ends at 101, as kWalkEnds says. Its call
  // is not in kDatabase, which gives the real run on the twin an entry to add.
  dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ3CCC.#C", "Text"}));
}

// One setup and what the check must say about it. The report leaves out the first and last line,
// since the test adds both; the last depends on the problems counted in the report and on hazards.
struct CheckCase {
  // Becomes part of the test's name, so it has to be unique and made of letters and digits only,
  // as GoogleTest demands.
  const char* label;
  // Called twice for each case, once for the checked directory and once for the twin, so it must
  // write the same files each time and depend on nothing but the directory it is given.
  std::function<void(const ScratchDir&)> layOut;
  std::vector<std::string> report;  // between the first line and the last
  // Compared exactly with the status of the check, but with the real run only as zero or not zero.
  int status;
  // Counted by hand, because the text of a warning does not tell whether later runs suffer.
  // EntryLinesNotInEntryForm has four warnings and leaves this at 0, since the run simply rewrites
  // those lines. It has no effect on a report that contains a problem.
  int hazards = 0;  // warnings of later failures or losses among the report's
};

// GoogleTest finds this by the type of its argument, so it has to stay in the same namespace as
// CheckCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.label; }

std::vector<std::string> withSettings(std::vector<std::string> rest) {
  // Puts the five settings lines in front, in their own order. This fits only setups with the
  // settings of kConfig; a case with others lists its lines itself.
  rest.insert(rest.begin(), std::begin(kSettings), std::end(kSettings));
  return rest;
}

// What a line on a path that begins with a DOS drive letter adds.
const std::string kNoDriveC =
    " - \"C:\" is a DOS drive letter, which this system does not have: write the path as it is on this system";

// Holds for setups whose LARK-UPD.NXT names message 100 and where that message exists. The number
// in parentheses is the six digits from the file name.
const std::string kStartThere = "Start message bbs\\MAIL0\\M_000100.MES (number 000100): there";
// Right as long as 101 is missing and the walk does not skip gaps, whether or not later messages
// exist; GapAhead expects it together with the gap lines.
const std::string kWalkEnds = "The walk ends at bbs\\MAIL1\\M_000101.MES, the first message not there";
const std::string kNoKeeping =
    "*** Warning: AGEOK=OK without AGEKEEP=OK: each update run replaces the seen flags of the runs before it, so "
    "the ageing run ages the BBSs heard earlier in the month - add AGEKEEP=OK to LARK-UPD.CNF";
// Without entry lines (no start marker) no kept flag can belong to an entry.
// More kept flags than entry lines stop the run before it writes anything.
std::string surplusFlags(int flags, int entries) {
  // Only a count of exactly one takes the singular, so 0 gives "0 entry lines". The flags are
  // always written in the plural, which suits the callers, who pass 2 or 3.
  return "*** LARK-AGE.DAT holds " + std::to_string(flags) + " seen flags for the " + std::to_string(entries) +
         (entries == 1 ? " entry line" : " entry lines") +
         " of ADDRESS.TXT, so they cannot belong to it: restore ADDRESS.TXT from LARKP.OLD if it was cut short, or "
         "delete LARK-AGE.DAT to start the month's flags afresh";
}
// A database the run cannot read gives the flags no measure.
const std::string kFlagsUnmeasured =
    "LARK-AGE.DAT: 2 seen flags; measured against the database once the run can read it";
// Expected when both AGEOK and AGEKEEP are on, the database can be read and there are no more
// flags than entries. Fewer are fine: two flags go with five entries in EntryLinesNotInEntryForm.
const std::string kFlagsLine = "LARK-AGE.DAT: 2 seen flags; the run keeps them and adds the BBSs it hears";

const std::string kTextAfterCtrlZ =
    "*** ADDRESS.TXT has text after the Ctrl-Z in line 3, which a run never reads: delete that Ctrl-Z, or what "
    "follows it";
// The line number counts from the top of the file, header and marker included, so it is tied to
// the exact layout in EntryLinesNotInEntryForm.
const std::string kNoAtLine =
    "*** Warning: ADDRESS.TXT line 5 is not in entry form (no \"@\"): the run writes it as \"@ QQ2BBB  QQ2BBB.#B\"";
const std::string kNoDotLine =
    "*** Warning: ADDRESS.TXT line 6 is not in entry form (no \".\"): the run writes it as \"@ QQ3CCC  QQ3CCC.@\"";
// The count is that of the entry lines in kDatabase, which the case writes to LARKP.OLD.
const std::string kMovedAway =
    "*** ADDRESS.TXT is not there, but LARKP.OLD holds 2 entry lines: copy LARKP.OLD to ADDRESS.TXT (or mend "
    "LARKFILE= in LARK-UPD.CNF), or delete LARKP.OLD to start afresh";

// The warning for a blank entry line in line n of the database.
std::string blankEntryLine(int n) {
  // With call and route both empty, what remains of the form "@ call  call.route" is the "@", its
  // one blank, the two blanks between the calls and the dot: "@   .".
  return "*** Warning: ADDRESS.TXT line " + std::to_string(n) +
         " is not in entry form (blank): the run writes it as \"@   .\"";
}

// The order of the cases does not matter, as each one gets fresh directories. Each report,
// however, must list its lines in the order in which the program prints them.
std::vector<CheckCase> checkCases() {
  return {
      {"WorkingSetup", workingSetup,
       withSettings({databaseLine("2 lines up to the start marker, then 2 entry lines"),
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds, kFlagsLine}),
       0},
      {"FirstRun",
       [](const ScratchDir& dir) {
         dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\"}));
         // The folders are needed even though there is no message yet: without them the check
         // would report a problem instead of a setup that works.
         mailTree(dir);
       },
       {"LARKFILE=   \"ADDRESS.TXT\"", "BBSMAILDIR= \"bbs\\\"", "AGEOK=      not set: no seen flags are written",
        "AGEKEEP=    not set", "SKIPGAPS=   not set", databaseLine("not there; the run makes it"),
        "LARK-UPD.NXT: not there, so the run starts at message 100 and makes it",
        "Start message bbs\\MAIL0\\M_000100.MES (number 000100): not there yet, so the run scans no message",
        "LARK-AGE.DAT: not there; the run does not write it"},
       0},
      {"SwitchesOn",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // "OKAY" has to be reported as "OK" and switch the skipping on. Nothing lies beyond
         // message 100 here, so the walk still ends at 101.
         dir.write("LARK-UPD.CNF", kConfig + crlf({"SKIPGAPS=OKAY"}));
       },
       {"LARKFILE=   \"ADDRESS.TXT\"", "BBSMAILDIR= \"bbs\\\"", "AGEOK=      \"OK\": seen flags are written",
        "AGEKEEP=    \"OK\": the flags in LARK-AGE.DAT are kept",
        "SKIPGAPS=   \"OK\": the walk goes on past a missing message",
        databaseLine("2 lines up to the start marker, then 2 entry lines"), "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES",
        kStartThere, kWalkEnds, kFlagsLine},
       0},
      {"NoStartMarker",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // Without a marker the second line does not count as an entry, though it looks like one.
         // The two kept flags therefore face 0 entries, and that line, not the warning about the
         // marker, makes the status 1.
         dir.write("ADDRESS.TXT", crlf({"Made by hand", "@ QQ1AAA  QQ1AAA.#A"}));
       },
       withSettings({databaseLine("2 lines, no start marker line"),
                     "*** Warning: ADDRESS.TXT has no line holding #***START: the run puts one after its 2 lines",
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds, surplusFlags(2, 0)}),
       1},
      // An empty file reads as one empty header line, which the run writes
      // back before the marker it adds.
      {"EmptyDatabase",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         dir.write("ADDRESS.TXT", "");
       },
       withSettings({databaseLine("1 line, no start marker line"),
                     "*** Warning: ADDRESS.TXT has no line holding #***START: the run puts one after its 1 line",
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds, surplusFlags(2, 0)}),
       1},
      // Each update run replaces the flags of the runs before it: the
      // ageing run would delete BBSs heard earlier in the month.
      {"AgeTrackingWithoutKeeping",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // AGEKEEP is left out on purpose. This run would work, so the status stays 0, and the
         // harm to later runs is counted as one hazard.
         dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
       },
       {"LARKFILE=   \"ADDRESS.TXT\"", "BBSMAILDIR= \"bbs\\\"", "AGEOK=      \"OK\": seen flags are written",
        "AGEKEEP=    not set", "SKIPGAPS=   not set", kNoKeeping,
        databaseLine("2 lines up to the start marker, then 2 entry lines"), "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES",
        kStartThere, kWalkEnds, "LARK-AGE.DAT: 2 seen flags; the run writes it anew"},
       0,
       1},
      {"TwoDatabases",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         dir.write("LARK-AGE.CNF", crlf({"LARKFILE=OTHER.TXT", "AGE=6"}));
       },
       withSettings({("*** Warning: LARK-AGE.CNF names the database OTHER.TXT, LARK-UPD.CNF names ADDRESS.TXT: the "
                      "seen flags and the ages would pair with the entries of another file"),
                     databaseLine("2 lines up to the start marker, then 2 entry lines"),
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds, kFlagsLine}),
       0, 1},
      {"OneDatabaseSpeltTwoWays",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // The name differs from the one in LARK-UPD.CNF but leads to the same file, so no warning
         // about two databases may appear.
         dir.write("LARK-AGE.CNF", crlf({"LARKFILE=./ADDRESS.TXT", "AGE=6"}));
       },
       withSettings({databaseLine("2 lines up to the start marker, then 2 entry lines"),
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds, kFlagsLine}),
       0},
      // More flags than entry lines cannot belong to the database.
      {"KeptFlagsOutnumberTheEntries",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         dir.write("LARK-AGE.DAT", crlf({"1", "0", "1"}));
       },
       withSettings({databaseLine("2 lines up to the start marker, then 2 entry lines"),
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds, surplusFlags(3, 2)}),
       1},
      {"KeptFlagThatIsNoNumber",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // The number of flags fits the two entries, so only the unreadable value can be what
         // fails here.
         dir.write("LARK-AGE.DAT", crlf({"1", "x"}));
       },
       withSettings({databaseLine("2 lines up to the start marker, then 2 entry lines"),
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds,
                     "*** LARK-AGE.DAT holds \"x\", which is not a number: the run would stop with code 106"}),
       1},
      // The walk stops short of a later message on every run.
      {"GapAhead",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // With 100 and 102 there, the walk stops at 101. The "*** Gap" line is not counted as a
         // problem and the status stays 0, but the case counts it as a hazard because every later
         // run would stop there too.
         dir.write("bbs/MAIL2/M_000102.MES", crlf({"R:1 @QQ4DDD.#D", "Text"}));
       },
       withSettings({databaseLine("2 lines up to the start marker, then 2 entry lines"),
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds,
                     "*** Gap: bbs\\MAIL1\\M_000101.MES is missing but bbs\\MAIL2\\M_000102.MES exists",
                     ("Every run stops there: LARK-UPD --start-at=102 goes on at bbs\\MAIL2\\M_000102.MES, "
                      "SKIPGAPS=OK in LARK-UPD.CNF past every gap"),
                     kFlagsLine}),
       0, 1},
      {"GapSkipped",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         dir.write("LARK-UPD.CNF", kConfig + crlf({"SKIPGAPS=OK"}));
         // The same messages as in GapAhead, now with the switch on: the walk passes over 101,
         // scans 102 and ends at 103, and no hazard is left.
         dir.write("bbs/MAIL2/M_000102.MES", crlf({"R:1 @QQ4DDD.#D", "Text"}));
       },
       {kSettings[0], kSettings[1], kSettings[2], kSettings[3],
        "SKIPGAPS=   \"OK\": the walk goes on past a missing message",
        databaseLine("2 lines up to the start marker, then 2 entry lines"), "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES",
        kStartThere, "*** Skipped from bbs\\MAIL1\\M_000101.MES to bbs\\MAIL2\\M_000102.MES",
        "The walk ends at bbs\\MAIL3\\M_000103.MES, the first message not there", kFlagsLine},
       0},
      // A tree moved without its LARK-UPD.NXT: the run starts at 100 and
      // finds nothing, for ever.
      {"MessagesFarFromTheStart",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // With the start file gone the run begins at 100 and looks ahead as far as 1100, so the
         // messages from 4500 on are out of its reach.
         std::filesystem::remove(dir.file("LARK-UPD.NXT"));
         std::filesystem::remove(dir.file("bbs/MAIL0/M_000100.MES"));
         for (const char* name : {"bbs/MAIL0/M_004500.MES", "bbs/MAIL1/M_004501.MES", "bbs/MAIL2/M_004502.MES"}) {
           dir.write(name, crlf({"R:1 @QQ4DDD.#D", "Text"}));
         }
       },
       withSettings({databaseLine("2 lines up to the start marker, then 2 entry lines"),
                     "LARK-UPD.NXT: not there, so the run starts at message 100 and makes it",
                     ("Start message bbs\\MAIL0\\M_000100.MES (number 000100): not there yet, so the run scans no "
                      "message"),
                     ("*** Warning: neither bbs\\MAIL0\\M_000100.MES nor any of the 1000 after it is there, but "
                      "messages from bbs\\MAIL0\\M_004500.MES to bbs\\MAIL2\\M_004502.MES are: no run scans them - "
                      "to start at the lowest, run LARK-UPD --start-at=4500"),
                     kFlagsLine}),
       0, 1},
      // Every message there is older than the start: the earlier runs
      // scanned them, and the run waits for the next.
      {"MessagesBeforeTheStart",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // Message 100 from the working setup now lies before the start. It must not bring up the
         // warning about messages that no run scans.
         dir.write("LARK-UPD.NXT", crlf({"bbs\\MAIL1\\M_000101.MES"}));
       },
       withSettings({databaseLine("2 lines up to the start marker, then 2 entry lines"),
                     "LARK-UPD.NXT: bbs\\MAIL1\\M_000101.MES",
                     "Start message bbs\\MAIL1\\M_000101.MES (number 000101): not there yet, so the run scans no "
                     "message",
                     kFlagsLine}),
       0},
      // A message further on than the look-ahead strands the walk however
      // many older messages there are: no run ever reaches it.
      {"MessageBeyondTheLookAhead",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         dir.write("LARK-UPD.NXT", crlf({"bbs\\MAIL1\\M_000101.MES"}));
         // The look-ahead from 101 covers the 1000 numbers up to 1101, so 1102 is the first one
         // outside it. Being the only such message, it is both the lowest and the highest in the
         // warning.
         dir.write("bbs/MAIL2/M_001102.MES", crlf({"R:1 @QQ4DDD.#D", "Text"}));
       },
       withSettings({databaseLine("2 lines up to the start marker, then 2 entry lines"),
                     "LARK-UPD.NXT: bbs\\MAIL1\\M_000101.MES",
                     ("Start message bbs\\MAIL1\\M_000101.MES (number 000101): not there yet, so the run scans no "
                      "message"),
                     ("*** Warning: neither bbs\\MAIL1\\M_000101.MES nor any of the 1000 after it is there, but "
                      "messages from bbs\\MAIL2\\M_001102.MES to bbs\\MAIL2\\M_001102.MES are: no run scans them - "
                      "to start at the lowest, run LARK-UPD --start-at=1102"),
                     kFlagsLine}),
       0, 1},
      {"MailFolderMissing",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // The walk from 100 to 101 never needs MAIL7, so this run works and the missing folder is
         // a hazard for a later one.
         std::filesystem::remove_all(dir.file("bbs/MAIL7"));
       },
       withSettings({databaseLine("2 lines up to the start marker, then 2 entry lines"),
                     "*** Warning: bbs\\MAIL7 (" + asOpened("bbs\\MAIL7") +
                         ") is not there: a run stops with code 104 at the first message whose number ends in 7",
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds, kFlagsLine}),
       0, 1},
      {"NoSettingsFile",
       [](const ScratchDir& dir) { mailTree(dir); },
       {"*** LARK-UPD.CNF cannot be opened: file not found (code 2)"},
       1},
      {"SettingsWithLineFeedsAlone",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // Written without crlf, so that the lines end in bare line feeds. The check stops at this
         // finding: not even the settings lines follow it.
         dir.write("LARK-UPD.CNF", "LARKFILE=ADDRESS.TXT\nBBSMAILDIR=bbs\\\n");
       },
       {"*** LARK-UPD.CNF has line ends without CR, the first in line 1: convert it with unix2dos -f " +
        asOpened("LARK-UPD.CNF")},
       1},
      {"SettingsIncompleteAndCut",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // The value is 51 characters long, one more than fits, and the report shows the 50 that
         // were kept. Lower-case "ok" does not switch AGEOK on. The cut value and the missing
         // BBSMAILDIR make two problems.
         dir.write("LARK-UPD.CNF", crlf({"LARKFILE=" + std::string(50, 'D') + "X", "AGEOK=ok"}));
       },
       {"LARKFILE=   \"" + std::string(50, 'D') + "\"", "BBSMAILDIR= not set",
        "AGEOK=      \"ok\": no seen flags are written", "AGEKEEP=    not set", "SKIPGAPS=   not set",
        "*** LARKFILE= in LARK-UPD.CNF is longer than the 50 characters a value holds: use a shorter path",
        "*** BBSMAILDIR= not found in LARK-UPD.CNF", "LARK-AGE.DAT: 2 seen flags; the run does not write it"},
       1},
      {"DatabaseWithLineFeedsAlone",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // Unlike bare line feeds in the settings file, these do not end the check: it goes on to
         // the start message and the flags, which it can only count.
         dir.write("ADDRESS.TXT", "#***START\n@ QQ1AAA  QQ1AAA.#A\n");
       },
       withSettings({"*** ADDRESS.TXT has line ends without CR, the first in line 1: convert it with unix2dos -f " +
                         asOpened("ADDRESS.TXT"),
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds, kFlagsUnmeasured}),
       1},
      {"DatabaseJoinedAfterItsCtrlZ",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // The Ctrl-Z is followed directly by "@", which is no hexadecimal digit and so ends the
         // escape. A digit or a letter from A to F there would be read as part of it.
         dir.write("ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}) + "\x1a@ QQ2BBB  QQ2BBB.#B\n");
       },
       withSettings(
           {kTextAfterCtrlZ, "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds, kFlagsUnmeasured}),
       1},
      // Blank lines, lines without "@" or "." after the marker: the run
      // writes each in the one form, which the check shows.
      {"EntryLinesNotInEntryForm",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         dir.write("ADDRESS.TXT", crlf({"Our BBSs", "#***START", "@ QQ1AAA  QQ1AAA.#A", "", "QQ2BBB  QQ2BBB.#B",
                                        "@ QQ3CCC  QQ3CCC", "   "}));
       },
       withSettings({databaseLine("2 lines up to the start marker, then 5 entry lines"),
                     "*** Warning: ADDRESS.TXT line 4 is not in entry form (blank): the run writes it as \"@   .\"",
                     kNoAtLine, kNoDotLine,
                     "*** Warning: ADDRESS.TXT line 7 is not in entry form (blank): the run writes it as \"@   .\"",
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds,
                     "LARK-AGE.DAT: 2 seen flags; the run keeps them and adds the BBSs it hears"}),
       0},
      {"ManyEntryLinesNotInEntryForm",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         dir.write("ADDRESS.TXT", crlf({"#***START", "", "", "", "", "", "", "", "", "", "", "", "X"}));
       },
       withSettings({databaseLine("1 line up to the start marker, then 12 entry lines"), blankEntryLine(2),
                     blankEntryLine(3), blankEntryLine(4), blankEntryLine(5), blankEntryLine(6), blankEntryLine(7),
                     blankEntryLine(8), blankEntryLine(9), blankEntryLine(10), blankEntryLine(11),
                     "*** Warning: ADDRESS.TXT: 2 more entry lines not in entry form",
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere, kWalkEnds,
                     "LARK-AGE.DAT: 2 seen flags; the run keeps them and adds the BBSs it hears"}),
       0},
      {"DatabaseMovedAwayFromItsBackup",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         std::filesystem::remove(dir.file("ADDRESS.TXT"));
         // The backup is what turns a missing database into a problem. Without one, as in
         // FirstRun, the run simply makes a new file.
         dir.write("LARKP.OLD", kDatabase);
       },
       withSettings({databaseLine("not there"), kMovedAway, "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES", kStartThere,
                     kWalkEnds, kFlagsUnmeasured}),
       1},
      {"StartFileHoldsNoMessagePath",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         // No message number can be read from this, so the report has no line on the start message
         // or on the walk.
         dir.write("LARK-UPD.NXT", crlf({"bbs\\M_1"}));
       },
       withSettings({databaseLine("2 lines up to the start marker, then 2 entry lines"), "LARK-UPD.NXT: bbs\\M_1",
                     "*** LARK-UPD.NXT holds \"bbs\\M_1\", not a message of this setup "
                     "(bbs\\MAILn\\M_nnnnnn.MES): set the next message with LARK-UPD --start-at=N",
                     kFlagsLine}),
       1},
      // A path that opens (here the message itself, spelt with slashes) but
      // is not of the setup's form is the run's finding too, not "there".
      {"StartFileOutsideTheSetupForm",
       [](const ScratchDir& dir) {
         workingSetup(dir);
         dir.write("LARK-UPD.NXT", crlf({"bbs/MAIL0/M_000100.MES"}));
       },
       withSettings({databaseLine("2 lines up to the start marker, then 2 entry lines"),
                     "LARK-UPD.NXT: bbs/MAIL0/M_000100.MES",
                     "*** LARK-UPD.NXT holds \"bbs/MAIL0/M_000100.MES\", not a message of this setup "
                     "(bbs\\MAILn\\M_nnnnnn.MES): set the next message with LARK-UPD --start-at=N",
                     kFlagsLine}),
       1},
      {"MailDirectoryMissing",
       [](const ScratchDir& dir) {
         // Leaves out mailTree, so neither the folders nor the start message exist. That makes two
         // problems, one for the directory and one for the message.
         dir.write("LARK-UPD.CNF", kConfig);
         dir.write("ADDRESS.TXT", kDatabase);
         dir.write("LARK-UPD.NXT", crlf({"bbs\\MAIL0\\M_000100.MES"}));
       },
       withSettings({databaseLine("2 lines up to the start marker, then 2 entry lines"),
                     "*** bbs\\ (" + asOpened("bbs\\") +
                         ") holds none of the mail folders MAIL0 to MAIL9: a run stops with code 104 at its first "
                         "message",
                     "LARK-UPD.NXT: bbs\\MAIL0\\M_000100.MES",
                     "*** bbs\\MAIL0\\M_000100.MES cannot be opened: path not found (code 3)",
                     "LARK-AGE.DAT: not there; the run writes it"}),
       1},
#ifndef _WIN32
      // Paths kept from DOS: this system has no drive "C:", and every line
      // of a file not found there says so, as the run's stop does. Windows
      // has one.
      {"PathsWithADosDriveLetter",
       [](const ScratchDir& dir) {
         // Both paths fail, each in two ways: the database and its directory, then the mail
         // folders and the start message. The last line therefore has to say "4 problems."
         dir.write("LARK-UPD.CNF", crlf({"LARKFILE=C:\\BBS\\ADDRESS.TXT", "BBSMAILDIR=C:\\BBS\\"}));
       },
       {"LARKFILE=   \"C:\\BBS\\ADDRESS.TXT\"", "BBSMAILDIR= \"C:\\BBS\\\"",
        "AGEOK=      not set: no seen flags are written", "AGEKEEP=    not set", "SKIPGAPS=   not set",
        "*** C:\\BBS\\ADDRESS.TXT (" + asOpened("C:\\BBS\\ADDRESS.TXT") +
            ") is not there, nor its directory: a run stops with code 3" + kNoDriveC,
        "*** C:\\BBS\\ADDRESS.TXT cannot be opened: path not found (code 3)" + kNoDriveC,
        "*** C:\\BBS\\ (" + asOpened("C:\\BBS\\") +
            ") holds none of the mail folders MAIL0 to MAIL9: a run stops with code 104 at its first message" +
            kNoDriveC,
        "LARK-UPD.NXT: not there, so the run starts at message 100 and makes it",
        "*** C:\\BBS\\MAIL0\\M_000100.MES cannot be opened: path not found (code 3)" + kNoDriveC,
        "LARK-AGE.DAT: not there; the run does not write it"},
       1},
#endif
  };
}

// The last line of a report without problems.
std::string laterRunsLine(int hazards) {
  if (hazards == 0) return kWorks;
  // One hazard reads "but the warning above", while two would read "but the 2 warnings above".
  return "*** This run would work, but the " +
         (hazards == 1 ? std::string("warning") : std::to_string(hazards) + " warnings") +
         " above would make later runs fail or lose entries.";
}

class UpdateCheck : public ::testing::TestWithParam<CheckCase> {};

// Lays out the setup, takes a copy of the directory contents, runs the check and compares output,
// status and files. A second directory then shows whether the status told the truth.
TEST_P(UpdateCheck, ReportsWhatIsInForceAndTouchesNothing) {
  const CheckCase& c = GetParam();
  ScratchDir dir;
  c.layOut(dir);
  // Taken after the setup is written and before the program starts, so any difference later on
  // comes from the check itself.
  const auto before = dir.contents();

  ProgramResult result = runProgramWith(updateProgram(), dir.path(), {.arguments = {"--check"}});

  std::vector<std::string> lines{kHead};
  lines.insert(lines.end(), c.report.begin(), c.report.end());
  // Counts the report lines that keep a run from working: those that begin with "*** " but not as
  // a warning, a gap or a skip. In NoStartMarker the warning is passed over and the surplus flags
  // count, which gives 1. A new kind of harmless starred line would have to be excluded here.
  const int problems = static_cast<int>(std::count_if(c.report.begin(), c.report.end(), [](const std::string& line) {
    // Warnings and the walk's own lines are no problems.
    return line.rfind("*** ", 0) == 0 && line.rfind("*** Warning: ", 0) != 0 && line.rfind("*** Gap: ", 0) != 0 &&
           line.rfind("*** Skipped from ", 0) != 0;
  }));
  // Problems take precedence: once there is one, the hazards of the case are not mentioned in the
  // last line.
  lines.push_back(problems == 0 ? laterRunsLine(c.hazards)
                                : "*** A run would not work: " + std::to_string(problems) +
                                      (problems == 1 ? " problem." : " problems."));
  EXPECT_EQ(result.output, joinLines(lines));
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(dir.contents(), before);

  // The status says whether a run would work: a real run on a twin agrees.
  ScratchDir twin;
  // The real run needs a directory of its own, since it may write files, and those would no longer
  // be the setup that the check saw.
  c.layOut(twin);
  ProgramResult real = runProgram(updateProgram(), twin.path());
  // Only success or failure is compared, because a real run may stop with a code such as 104 where
  // the check returns 1. The output of the real run is shown when the two disagree.
  EXPECT_EQ(real.exitStatus == 0, c.status == 0) << real.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateCheck, ::testing::ValuesIn(checkCases()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark::testing
