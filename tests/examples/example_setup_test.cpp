// The bundled example setup run through both programs, as the README's main
// command runs it: LARK-UPD with AGEOK=OK and AGEKEEP=OK (which, with no
// LARK-AGE.DAT yet, has no flags to keep), then LARK-AGE, on a fresh copy.
// The expected files follow from the mail tree by the update and ageing rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shared/run/banner.h"
#include "support/months.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

const std::string kHeader = crlf({
    "QQ1HOM BBS, Quill Bay - hierarchical addresses of the BBSs in our mail.",
    "Kept up to date by LARK-UPD after every mail run; aged monthly by LARK-AGE.",
    "Lines above the START marker are free text and stay as they are.",
    "Sysop: QQ1ABC",
    "#***START",
});

// The database after the update run: the ten entries in their old order (the
// hand-written QQ9ABC line in the standard form), QQ3MTN moved to #WST, then
// the four BBSs added in the order their routing lines came.
const std::string kUpdatedDatabase = kHeader + crlf({
                                                   "@ QQ1HOM  QQ1HOM.#CTR.QQL.EU",
                                                   "@ QQ2RLY  QQ2RLY.#NTH.QQL.EU",
                                                   "@ QQ3MTN  QQ3MTN.#WST.QQL.EU",
                                                   "@ QQ4PRT  QQ4PRT.#EST.QQL.EU",
                                                   "@ QQ5OLD  QQ5OLD.#NTH.QQL.EU",
                                                   "@ QQ6ISL  QQ6ISL.#ISL.QQL.EU",
                                                   "@ QQ7FAR  QQ7FAR.#FAR.QQL.EU",
                                                   "@ QQ8GAT  QQ8GAT.#GW.QQL.EU",
                                                   "@ QQ9ABC  QQ9ABC.#NTH.QQL.EU",
                                                   "@ QZ2DLT  QZ2DLT.#STH.QZL.AS",
                                                   "@ QQ2NEW  QQ2NEW.#MID.QQL.EU",
                                                   "@ QZ9HUB  QZ9HUB.#CAP.QZL.AS",
                                                   "@ QZ1ORG  QZ1ORG.#WST.QZL.AS",
                                                   "@ QQ3HIL  QQ3HIL.#WST.QQL.EU",
                                               });

TEST(ExampleSetup, UpdateThenAgeingGivesTheDerivedFiles) {
  ScratchDir dir;
  std::filesystem::copy(LARK_EXAMPLES_DIR, dir.path(), std::filesystem::copy_options::recursive);
  // The last ageing run was a month ago, whatever month this runs in.
  dir.write("LARK-AGE.SYS",
            std::to_string(monthsAgo(1)) + "\r\n" + crlf({"0", "0", "1", "2", "3", "6", "5", "0", "4", "8"}));

  ProgramResult update = runProgram(updateProgram(), dir.path());
  EXPECT_EQ(update.exitStatus, 0);
  // Message 106 ends with the QQ9NIL line, so QQ9NIL is never added;
  // QQ2NEW is added with #NTH and moves to #MID in message 111.
  EXPECT_EQ(update.output, crlf({"",
                                 "LARK Hierarchial Address Lookup UPDATE V1.2",
                                 kCreditLine,
                                 "",
                                 "*** Read Config File.",
                                 "*** Loading Database",
                                 "*** Database Load Complete - 10 entries Loaded",
                                 "*** Starting at Message BBS\\MAIL0\\M_000100.MES",
                                 "*** Scanning Headers and Updating Database",
                                 "QQ3MTN.#STH.QQL.EU  Updated to: QQ3MTN.#WST.QQL.EU",
                                 "QQ2NEW.#NTH.QQL.EU Added to Database.",
                                 "QZ9HUB.#CAP.QZL.AS Added to Database.",
                                 "QZ1ORG.#WST.QZL.AS Added to Database.",
                                 "QQ3HIL.#WST.QQL.EU Added to Database.",
                                 "QQ2NEW.#NTH.QQL.EU  Updated to: QQ2NEW.#MID.QQL.EU",
                                 "*** Last Message Processed - BBS\\MAIL2\\M_000132.MES",
                                 "*** Copy old ADDRESS.TXT file to LARKP.OLD",
                                 "*** Writing New ADDRESS.TXT File.",
                                 "*** Total No. in Database: 14  No. Updated: 2  No. Added: 4",
                                 "*** End of Processing"}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kUpdatedDatabase);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({"BBS\\MAIL2\\M_000132.MES"}));
  // QQ5OLD is named without a route (seen); QQ6ISL, QQ7FAR and QZ2DLT never.
  EXPECT_EQ(dir.read("LARK-AGE.DAT"), crlf({"1", "1", "1", "1", "1", "0", "0", "1", "1", "0", "1", "1", "1", "1"}));

  ProgramResult ageing = runProgram(ageingProgram(), dir.path());
  EXPECT_EQ(ageing.exitStatus, 0);
  // One month on: the unseen ages 6, 5 and 8 become 7, 6 and 9, so QQ6ISL
  // and QZ2DLT exceed AGE=6; 2 of 14 is 14 %.
  EXPECT_EQ(ageing.output,
            crlf({"", "LARK Hierarchial Address Lookup AGEING V1.0", kCreditLine, "", "*** Read Config File.",
                  "*** Update last time a BBS was Seen information", "*** Copy old ADDRESS.TXT file to LARKP.OLD",
                  "*** Writing New ADDRESS.TXT File.", "*** Deleting BBS's not seen in 6 months.",
                  "Deleting  @ QQ6ISL  QQ6ISL.#ISL.QQL.EU", "Deleting  @ QZ2DLT  QZ2DLT.#STH.QZL.AS",
                  "*** There were 2 BBS's Deleted & 12 Stored. ", "*** Database reduced in size by  14 %.",
                  "*** End of Processing"}));
  EXPECT_EQ(dir.read("LARKP.OLD"), kUpdatedDatabase);
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kHeader + crlf({
                                                   "@ QQ1HOM  QQ1HOM.#CTR.QQL.EU",
                                                   "@ QQ2RLY  QQ2RLY.#NTH.QQL.EU",
                                                   "@ QQ3MTN  QQ3MTN.#WST.QQL.EU",
                                                   "@ QQ4PRT  QQ4PRT.#EST.QQL.EU",
                                                   "@ QQ5OLD  QQ5OLD.#NTH.QQL.EU",
                                                   "@ QQ7FAR  QQ7FAR.#FAR.QQL.EU",
                                                   "@ QQ8GAT  QQ8GAT.#GW.QQL.EU",
                                                   "@ QQ9ABC  QQ9ABC.#NTH.QQL.EU",
                                                   "@ QQ2NEW  QQ2NEW.#MID.QQL.EU",
                                                   "@ QZ9HUB  QZ9HUB.#CAP.QZL.AS",
                                                   "@ QZ1ORG  QZ1ORG.#WST.QZL.AS",
                                                   "@ QQ3HIL  QQ3HIL.#WST.QQL.EU",
                                               }));
  EXPECT_EQ(dir.read("LARK-AGE.SYS"),
            std::to_string(monthsAgo(0)) + "\r\n" + crlf({"0", "0", "0", "0", "0", "6", "0", "0", "0", "0", "0", "0"}));
  EXPECT_FALSE(dir.exists("LARK-AGE.DAT"));
  EXPECT_FALSE(dir.exists("LARK-AGE.NEW"));
}

}  // namespace
}  // namespace lark::testing
