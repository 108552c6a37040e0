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

void showSettings(Run& run, const UpdateSettings& settings) {
  checkLine(run, shownSetting("LARKFILE=", kKeyWidth, settings.databasePathGiven, settings.databasePath));
  checkLine(run, shownSetting("BBSMAILDIR=", kKeyWidth, settings.mailDirGiven, settings.mailDir));
  checkLine(run, concatStrings(shownSetting("AGEOK=", kKeyWidth, settings.ageTrackingGiven, settings.ageSwitch),
                               settings.ageTracking ? ": seen flags are written" : ": no seen flags are written"));
  checkLine(run, concatStrings(shownSetting("AGEKEEP=", kKeyWidth, settings.keepSeenFlagsGiven, settings.keepSwitch),
                               settings.keepSeenFlags ? ": the flags in LARK-AGE.DAT are kept" : ""));
  checkLine(run, concatStrings(shownSetting("SKIPGAPS=", kKeyWidth, settings.skipGapsGiven, settings.gapSwitch),
                               settings.skipGaps ? ": the walk goes on past a missing message" : ""));
}

// Whether the message file is there, opened as the walk opens it, and
// whether its first block can be read.
void showMessage(Run& run, std::string_view path, std::string_view mailDir) {
  const std::string_view number = messageNumberText(path, mailDir);
  const TempString shown = concatStrings("Start message ", path, " (number ", number, ")");
  TextFile message(run);
  IoCode code = openMessage(message, path);
  if (code == kFileNotFound) {
    checkLine(run, concatStrings(shown, ": not there yet, so the run scans no message"));
    return;
  }
  if (code != kIoOk) return checkFileProblem(run, path, "opened", code);
  (void)atEndOfFile(message);
  code = takeIoError(run);
  closeFile(message);
  (void)takeIoError(run);
  if (code != kIoOk) return checkFileProblem(run, path, "read", code);
  checkLine(run, concatStrings(shown, ": there"));
}

// The start path from "LARK-UPD.NXT", or the first message path.
void showStart(Run& run, const UpdateSettings& settings) {
  TextFile next(run);
  LineString path;
  IoCode openCode = kIoOk;
  // Read by the run's own reader; what would stop the run is the finding.
  (void)readNextFile(run, next, path, openCode);
  const IoCode readCode = takeErrorStop(run);
  if (openCode == kFileNotFound) {
    path = firstMessagePath(settings.mailDir);
    checkLine(run, "LARK-UPD.NXT: not there, so the run starts at message 100 and makes it");
  } else {
    // A read that stopped left it open.
    if (next.state == FileState::OpenForReading) closeFile(next);
    (void)takeIoError(run);
    if (openCode != kIoOk) return checkFileProblem(run, kNextMessageName, "opened", openCode);
    if (readCode != kIoOk) return checkFileProblem(run, kNextMessageName, "read", readCode);
    if (!requireDosText(run, kNextMessageName, checkProblem)) return;
    checkLine(run, concatStrings("LARK-UPD.NXT: ", path));
    // The run's own rule: a path of another form is not opened here either.
    if (!isSetupMessagePath(path, settings.mailDir)) return checkProblem(run, startPathProblem(path, settings.mailDir));
  }
  showMessage(run, path, settings.mailDir);
}

void showSeenFlags(Run& run, const UpdateSettings& settings) {
  ValueFile flags = inspectValueFile(run, kSeenFlagsName);
  TempString what = flags.openCode == kIoOk ? counted(flags.values, "seen flag") : TempString("not there");
  if (flags.openCode != kIoOk && flags.openCode != kFileNotFound) what = "cannot be read";
  checkLine(run, concatStrings(kSeenFlagsName, ": ", what,
                               settings.ageTracking ? "; the run writes it anew" : "; the run does not write it"));
}

}  // namespace

Stop checkUpdateSetup(Run& run) {
  startCheck(run, kUpdateProgram.name);
  if (!checkSettingsFile(run, kUpdateConfigName, kUpdateKeys)) return endCheck(run);
  UpdateSettings settings;
  LARK_TRY(readUpdateSettings(run, settings));
  showSettings(run, settings);
  const bool usable = updateSettingsUsable(run, settings, checkProblem);
  checkRunState(run, usable ? settings.databasePath.view() : std::string_view());
  if (usable) {
    DatabaseShape shape;
    checkDatabase(run, settings.databasePath, shape, DatabaseUse::Table, tableCapacity);
    showStart(run, settings);
  }
  showSeenFlags(run, settings);
  return endCheck(run);
}

}  // namespace lark
