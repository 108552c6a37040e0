// The check of a LARK-UPD setup: the settings as read, the database, where
// the walk would start and whether that message is there, the seen flags.
#include "update/update_check.h"

#include "shared/formats/age_files.h"
#include "shared/formats/settings.h"
#include "shared/run/setup_check.h"
#include "shared/text/checked_steps.h"
#include "shared/text/io_error.h"
#include "shared/text/line_ends.h"
#include "shared/text/text_file.h"
#include "update/address_table.h"
#include "update/message_sequence.h"
#include "update/update_run.h"
#include "update/update_setup.h"

namespace lark {

namespace {

constexpr int kKeyWidth = 12;  // "BBSMAILDIR=" and a blank

void showSettings(const UpdateSettings& settings) {
  checkLine(shownSetting("LARKFILE=", kKeyWidth, settings.databasePathGiven, settings.databasePath));
  checkLine(shownSetting("BBSMAILDIR=", kKeyWidth, settings.mailDirGiven, settings.mailDir));
  checkLine(concatStrings(shownSetting("AGEOK=", kKeyWidth, settings.ageTrackingGiven, settings.ageSwitch),
                          settings.ageTracking ? ": seen flags are written" : ": no seen flags are written"));
  checkLine(concatStrings(shownSetting("AGEKEEP=", kKeyWidth, settings.keepSeenFlagsGiven, settings.keepSwitch),
                          settings.keepSeenFlags ? ": the flags in LARK-AGE.DAT are kept" : ""));
  checkLine(concatStrings(shownSetting("SKIPGAPS=", kKeyWidth, settings.skipGapsGiven, settings.gapSwitch),
                          settings.skipGaps ? ": the walk goes on past a missing message" : ""));
}

// Whether the message file is there, opened as the walk opens it, and
// whether its first block can be read.
void showMessage(std::string_view path, std::string_view mailDir) {
  const std::string_view number = messageNumberText(path, mailDir);
  const TempString shown = concatStrings("Start message ", path, " (number ", number, ")");
  TextFile message;
  IoCode code = openMessage(message, path);
  if (code == kFileNotFound) {
    checkLine(concatStrings(shown, ": not there yet, so the run scans no message"));
    return;
  }
  if (code != kIoOk) return checkFileProblem(path, "opened", code);
  (void)atEndOfFile(message);
  code = takeIoError();
  closeFile(message);
  (void)takeIoError();
  if (code != kIoOk) return checkFileProblem(path, "read", code);
  checkLine(concatStrings(shown, ": there"));
}

// The start path from "LARK-UPD.NXT", or the first message path.
void showStart(const UpdateSettings& settings) {
  TextFile next;
  LineString path;
  IoCode openCode = kIoOk;
  // Read by the run's own reader; what would stop the run is the finding.
  (void)readNextFile(next, path, openCode);
  const IoCode readCode = takeErrorStop();
  if (openCode == kFileNotFound) {
    path = firstMessagePath(settings.mailDir);
    checkLine("LARK-UPD.NXT: not there, so the run starts at message 100 and makes it");
  } else {
    // A read that stopped left it open.
    if (next.state == FileState::OpenForReading) closeFile(next);
    (void)takeIoError();
    if (openCode != kIoOk) return checkFileProblem(kNextMessageName, "opened", openCode);
    if (readCode != kIoOk) return checkFileProblem(kNextMessageName, "read", readCode);
    if (!requireDosText(kNextMessageName, checkProblem)) return;
    checkLine(concatStrings("LARK-UPD.NXT: ", path));
    // The run's own rule: a path of another form is not opened here either.
    if (!isSetupMessagePath(path, settings.mailDir)) return checkProblem(startPathProblem(path, settings.mailDir));
  }
  showMessage(path, settings.mailDir);
}

// What the run makes of the seen flags in place: with AGEKEEP=OK it keeps
// them (a file it cannot read stops it), unless they are more than the
// database has entry lines; with AGEOK=OK alone it writes the file anew.
void showSeenFlags(const UpdateSettings& settings, const DatabaseShape& database) {
  const ValueFile flags = inspectValueFile(kSeenFlagsName);
  const bool keeps = settings.ageTracking && settings.keepSeenFlags;
  if (keeps && !checkValueFile(kSeenFlagsName, flags)) return;
  TempString what = flags.openCode == kIoOk ? counted(flags.values, "seen flag") : TempString("not there");
  if (flags.openCode != kIoOk && flags.openCode != kFileNotFound) what = "cannot be read";
  if (!settings.ageTracking) {
    what = concatStrings(what, "; the run does not write it");
  } else if (!keeps) {
    what = concatStrings(what, "; the run writes it anew");
  } else if (flags.openCode == kFileNotFound) {
    what = concatStrings(what, "; the run writes it");
  } else if (flags.values > database.entryLines) {
    what = concatStrings(what, " for ", counted(database.entryLines, "entry line"),
                         "; the run drops them and writes it anew");
  } else {
    what = concatStrings(what, "; the run keeps them and adds the BBSs it hears");
  }
  checkLine(concatStrings(kSeenFlagsName, ": ", what));
}

}  // namespace

Stop checkUpdateSetup() {
  startCheck(kUpdateProgram.name);
  if (!checkSettingsFile(kUpdateConfigName, kUpdateKeys)) return endCheck();
  UpdateSettings settings;
  LARK_TRY(readUpdateSettings(settings));
  showSettings(settings);
  const bool usable = updateSettingsUsable(settings, checkProblem);
  checkFlagKeeping(settings);
  checkRunState(usable ? settings.databasePath.view() : std::string_view());
  DatabaseShape database;
  database.openCode = kFileNotFound;
  if (usable) {
    checkSameDatabase(kAgeConfigName, kUpdateConfigName, settings.databasePath);
    checkDatabase(settings.databasePath, database, DatabaseUse::Table, tableCapacity);
    showStart(settings);
  }
  showSeenFlags(settings, database);
  return endCheck();
}

}  // namespace lark
