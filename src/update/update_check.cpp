// The check of a LARK-UPD setup: the settings as read, the database, where
// the walk would start and whether that message is there, the seen flags.
#include "update/update_check.h"

#include "shared/formats/age_files.h"
#include "shared/formats/database_file.h"
#include "shared/formats/settings.h"
#include "shared/platform/file_services.h"
#include "shared/run/setup_check.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "shared/text/line_ends.h"
#include "shared/text/text_file.h"
#include "update/address_table.h"
#include "update/entry_forms.h"
#include "update/kept_flags.h"
#include "update/message_gaps.h"
#include "update/message_sequence.h"
#include "update/message_walk.h"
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

// A message the walk's open refused for whose it is or what it is (a linked
// folder of another user, a planted link or pipe): the run's stop names
// the cause from the words the services noted, and so does the check, of
// the name that was refused. A refused folder is named once, by
// showMailFolders, which opens a message there as the walk does. False
// when the open failed for another reason, or the words are those of a
// failed call.
bool showRefusedMessage(Run& run, std::string_view message) {
  const FailureNote& note = run.note;
  const std::string_view words(note.detail);
  const bool refusal = note.detailIsReason && note.file.view() == message &&
                       (note.code == kAccessDenied || note.openFailure == kAccessDenied) && words.substr(0, 2) == "a ";
  if (!refusal) return false;
  const std::size_t cut = message.find_last_of("\\/");
  if (cut != std::string_view::npos && cut > 0) {
    const std::string_view folder = message.substr(0, cut);
    // A folder's name that is itself a link of another user reads as a
    // link at the message's name would: the folder alone tells them apart.
    char path[kFileNameCapacity + 1];
    path[folder.copy(path, kFileNameCapacity)] = '\0';
    PathAccess access;
    const bool folderRefused = run.services().examineAccess(path, &access) == kIoOk && access.refused;
    if (words.substr(0, 15) == "a linked folder" || words.substr(0, 11) == "a folder of" || folderRefused) {
      return true;
    }
  }
  checkProblem(run, concatStrings(shownFile(run, message), " is ", words, ": a run stops with code ",
                                  numberText(kNotOpenForReading)));
  return true;
}

// A message the run could not open or read, in the words of the run's
// stop: the services' where they gave some (a link or a folder of another
// user), else the code's.
void checkMessageProblem(Run& run, std::string_view path, std::string_view doing, IoCode code) {
  if (showRefusedMessage(run, path)) return;
  const std::string_view words = failureWords(run);
  if (words.empty()) return checkFileProblem(run, path, doing, code);
  checkProblem(run, concatStrings(path, " cannot be ", doing, ": ", words, " (code ", numberText(code), ")"));
}

// Whether the message file is there, opened as the walk opens it, and
// whether its first block can be read.
bool showMessage(Run& run, std::string_view path, std::string_view mailDir) {
  const std::string_view number = messageNumberText(path, mailDir);
  const TempString shown = concatStrings("Start message ", path, " (number ", number, ")");
  TextFile message(run);
  IoCode code = openMessage(message, path);
  if (code == kFileNotFound) {
    checkLine(run, concatStrings(shown, ": not there yet, so the run scans no message"));
    return true;
  }
  if (code != kIoOk) {
    checkMessageProblem(run, path, "opened", code);
    return false;
  }
  (void)atEndOfFile(message);
  code = takeIoError(run);
  closeFile(message);
  (void)takeIoError(run);
  if (code != kIoOk) {
    checkMessageProblem(run, path, "read", code);
    return false;
  }
  checkLine(run, concatStrings(shown, ": there"));
  return true;
}

// The start path from "LARK-UPD.NXT", or the first message path: true
// when a walk would start there.
bool showStart(Run& run, const UpdateSettings& settings, LineString& path) {
  // The run's order: the capped scan before the line is read, which reads
  // on to its line end, the end of a huge file or of a device.
  if (!requireDosText(run, kNextMessageName, checkProblem, &kNextMessageFileKind)) return false;
  TextFile next(run);
  IoCode openCode = kIoOk;
  // Read by the run's own reader; what would stop the run is the finding.
  (void)readNextFile(run, next, path, openCode);
  const IoCode readCode = takeErrorStop(run);
  if (next.readLimitMet) {
    if (next.state == FileState::OpenForReading) closeFile(next);
    (void)takeIoError(run);
    reportOversizedFile(run, kNextMessageName, kNextMessageFileKind, checkProblem);
    return false;
  }
  if (openCode == kFileNotFound) {
    path = firstMessagePath(settings.mailDir);
    checkLine(run, "LARK-UPD.NXT: not there, so the run starts at message 100 and makes it");
    return showMessage(run, path, settings.mailDir);
  }
  // A read that stopped left it open.
  if (next.state == FileState::OpenForReading) closeFile(next);
  (void)takeIoError(run);
  if (openCode != kIoOk || readCode != kIoOk) {
    checkFileProblem(run, kNextMessageName, openCode != kIoOk ? "opened" : "read",
                     openCode != kIoOk ? openCode : readCode);
    return false;
  }
  checkLine(run, concatStrings("LARK-UPD.NXT: ", path));
  // The run's own rule: a path of another form is not opened here either.
  if (!isSetupMessagePath(path, settings.mailDir)) {
    checkProblem(run, startPathProblem(path, settings.mailDir));
    return false;
  }
  return showMessage(run, path, settings.mailDir);
}

// Counts the names of a listed directory; the listing alone is the point.
class NameCount final : public NameVisitor {
 public:
  void visit(std::string_view /*name*/) override {}
};

// A message of the folder opened as the walk opens it: a message not found
// is where the walk ends; any other code (no such path, a folder refused)
// makes its first read stop the run with code 104. The words of a refusal
// go to `words`.
IoCode openedAsTheWalkOpens(Run& run, std::string_view mailDir, char digit, TempString& words) {
  LineString path;
  messagePathOf(mailDir, digit - '0', path);
  TextFile message(run);
  const IoCode code = openMessage(message, path);
  if (code == kIoOk) closeFile(message);
  (void)takeIoError(run);
  if (code != kIoOk) words = failureWords(run);
  return code;
}

// The ten mail subdirectories the walk opens its messages in: a missing one
// stops the run at the first message it would hold (the open finds no
// path, which is no missing message); one that cannot be listed hides the
// messages past a gap from the look-ahead.
void showMailFolders(Run& run, const UpdateSettings& settings) {
  char missing[10];
  int missingCount = 0;
  for (char digit = '0'; digit <= '9'; ++digit) {
    const TempString folder = concatStrings(settings.mailDir, "MAIL", std::string_view(&digit, 1));
    char path[kTemporaryCapacity + 1];
    path[folder.view().copy(path, kTemporaryCapacity)] = '\0';
    NameCount names;
    const IoCode code = run.services().listDirectory(path, names);
    TempString refusal;
    const IoCode opened = openedAsTheWalkOpens(run, settings.mailDir, digit, refusal);
    if (code == kPathNotFound || code == kFileNotFound) {
      if (opened != kFileNotFound && opened != kIoOk) missing[missingCount++] = digit;
    } else if (opened == kAccessDenied && !refusal.empty()) {
      // A folder the run may not enter: another user's, or a link of one.
      checkProblem(run, concatStrings(shownFile(run, folder), " is ", refusal,
                                      ": a run stops with code 104 at the first message whose number ends in ",
                                      std::string_view(&digit, 1)));
    } else if (code != kIoOk) {
      checkWarning(run, concatStrings(folder, " cannot be listed: ", reasonForCode(code), " (code ", numberText(code),
                                      ") - a run cannot look past a missing message"));
    }
  }
  if (missingCount == 10) {
    return checkProblem(run,
                        concatStrings(shownFile(run, settings.mailDir),
                                      " holds none of the mail folders MAIL0 to MAIL9: a run stops with code 104 at "
                                      "its first message",
                                      dosPathHint(run, settings.mailDir)));
  }
  for (int i = 0; i < missingCount; ++i) {
    const std::string_view digit(&missing[i], 1);
    checkHazard(run, concatStrings(
                         shownFile(run, concatStrings(settings.mailDir, "MAIL", digit)),
                         " is not there: a run stops with code 104 at the first message whose number ends in ", digit));
  }
}

// The message of a walk in a check: opened as the run opens it, its first
// block read, and closed; nothing of it is scanned.
Stop lookAtMessage(Run& run, UpdateState& state) {
  (void)atEndChecked(state.messageFile);
  LARK_TRY(runStop(run));
  return closeChecked(state.messageFile);
}

// Walks the messages from the start as a run would, opening each and
// looking ahead past the first one missing with the run's own code; says
// where the walk ends, and gives the run's gap line when it would stop
// short of a later message.
void showWalk(UpdateRun& update, const UpdateSettings& settings, const LineString& start) {
  Run& run = update.run;
  UpdateState& state = update.state;
  state.settings = settings;
  state.currentMessage = start;
  (void)walkMessages(run, state, update.listing, lookAtMessage);
  const IoCode code = takeErrorStop(run);
  if (code != kIoOk) return checkMessageProblem(run, state.currentMessage, "read", code);
  const bool walked = state.currentMessage.view() != start.view();
  if (walked) checkLine(run, concatStrings("The walk ends at ", state.currentMessage, ", the first message not there"));
  std::int32_t number = 0;
  if (!state.laterMessage.empty()) {
    checkHazardLine(run, gapLine(state));
    (void)messageNumberOf(state.laterMessage, settings.mailDir, number);
    checkLine(run, concatStrings("Every run stops there: LARK-UPD --start-at=", numberText(number), " goes on at ",
                                 state.laterMessage, ", SKIPGAPS=OK in LARK-UPD.CNF past every gap"));
    return;
  }
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
  const LineString end = state.currentMessage;
  if (!messageNumberOf(end, settings.mailDir, number)) return;
  if (!listedMessageRange(run, update.listing, settings.mailDir, lowest, highest)) return;
  // Messages further on than the look-ahead are never reached: every run
  // stops where the walk ends, silently. Messages just before where it
  // ends are the ones earlier runs scanned, so below it only a start with
  // none of them counts (a setup moved to other numbers).
  if (!listedAfter(update.listing, number + kGapLookAhead, lowest)) {
    if (walked || listedBefore(update.listing, number, kGapLookAhead)) return;
  }
  LineString first;
  messagePathOf(settings.mailDir, lowest, first);
  LineString last;
  messagePathOf(settings.mailDir, highest, last);
  checkHazard(run, concatStrings("neither ", end, " nor any of the ", numberText(kGapLookAhead),
                                 " after it is there, but messages from ", first, " to ", last,
                                 " are: no run scans them - to start at the lowest, run LARK-UPD --start-at=",
                                 numberText(lowest)));
}

// What the run makes of the seen flags in place: with AGEKEEP=OK it keeps
// them (a file it cannot read, or more flags than the database has entry
// lines, stops it); with AGEOK=OK alone it writes the file anew.
void showSeenFlags(Run& run, const UpdateSettings& settings, const DatabaseShape& database) {
  const ValueFile flags = inspectValueFile(run, kSeenFlagsName);
  const bool keeps = settings.ageTracking && settings.keepSeenFlags;
  if (keeps && !checkValueFile(run, kSeenFlagsName, flags)) return;
  TempString what = flags.openCode == kIoOk ? counted(flags.values, "seen flag") : TempString("not there");
  if (flags.openCode != kIoOk && flags.openCode != kFileNotFound) what = "cannot be read";
  if (!settings.ageTracking) {
    what = concatStrings(what, "; the run does not write it");
  } else if (!keeps) {
    what = concatStrings(what, "; the run writes it anew");
  } else if (flags.openCode == kFileNotFound) {
    what = concatStrings(what, "; the run writes it");
  } else if (database.openCode != kIoOk || database.readCode != kIoOk || !database.dosText) {
    // The database's own problem is reported; counted as the run would
    // misread it, its entry lines are no measure for the flags.
    what = concatStrings(what, "; measured against the database once the run can read it");
  } else if (!flagsFitDatabase(run, settings.databasePath, flags.values, database.entryLines, checkProblem)) {
    return;
  } else {
    what = concatStrings(what, "; the run keeps them and adds the BBSs it hears");
  }
  checkLine(run, concatStrings(kSeenFlagsName, ": ", what));
}

}  // namespace

Stop checkUpdateSetup(UpdateRun& update) {
  Run& run = update.run;
  startCheck(run, kUpdateProgram.name);
  if (!checkSettingsFile(run, kUpdateConfigName, kUpdateKeys)) return endCheck(run);
  UpdateSettings settings;
  LARK_TRY(readUpdateSettings(run, settings));
  showSettings(run, settings);
  // Nothing a root run would not touch is read past a path it refuses.
  LARK_TRY(refuseRootOnOpenUpdatePaths(run, settings));
  const bool usable = updateSettingsUsable(run, settings, checkProblem);
  checkFlagKeeping(run, settings);
  checkRunState(run, usable ? settings.databasePath.view() : std::string_view());
  DatabaseShape database;
  database.openCode = kFileNotFound;
  if (usable) {
    const std::string_view written[] = {kNextMessageName, kBackupName, settings.databasePath, kSeenFlagsName};
    checkWriteAccess(run, std::span(written, settings.ageTracking ? 4 : 3));
    (void)checkWholeFile(run, kBackupName);
    checkSameDatabase(run, kAgeConfigName, kUpdateConfigName, settings.databasePath);
    checkDatabase(run, settings.databasePath, database, DatabaseUse::Table, tableCapacity);
    if (database.openCode == kIoOk && database.readCode == kIoOk) showOddEntryLines(run, settings.databasePath);
    showMailFolders(run, settings);
    LineString start;
    if (showStart(run, settings, start)) showWalk(update, settings, start);
  }
  showSeenFlags(run, settings, database);
  return endCheck(run);
}

}  // namespace lark
