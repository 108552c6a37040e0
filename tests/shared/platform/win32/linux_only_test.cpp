// The test programs of the Linux build that test POSIX itself, named here
// with the reason they do not run on Windows (see tests/CMakeLists.txt).
#include <gtest/gtest.h>

namespace {

TEST(LinuxOnly, PosixCaseLookup) {
  GTEST_SKIP() << "case-blind lookup of POSIX names; Windows finds names without regard to case itself";
}

TEST(LinuxOnly, PosixErrorCodes) {
  GTEST_SKIP() << "errno and POSIX permissions; the GetLastError table is tested in win32_error_codes_test";
}

TEST(LinuxOnly, PosixFaultInjection) { GTEST_SKIP() << "libfiu's fiu-run preloads a shim into Linux processes"; }

TEST(LinuxOnly, PosixReadAhead) {
  GTEST_SKIP() << "the 4 KiB read-ahead of the POSIX services, counted through /proc/self/io";
}

TEST(LinuxOnly, PosixRewrite) {
  GTEST_SKIP() << "owners, modes and links of POSIX rewrites; Win32 rewrites are tested in win32_services_test";
}

TEST(LinuxOnly, UpdateKeyboardBreak) {
  GTEST_SKIP() << "sends SIGINT, SIGTERM and SIGHUP while LARK-UPD waits in an open held by an LD_PRELOAD shim";
}

TEST(LinuxOnly, UpdateOnFat) { GTEST_SKIP() << "update_fat_test mounts a FAT image through the FUSE FAT driver"; }

TEST(LinuxOnly, UpdateWaits) {
  GTEST_SKIP() << "a FIFO as a message, /dev/zero as the database, an unread pipe as standard output and a "
                  "file-size limit, each with SIGTERM; Windows has none of them";
}

TEST(LinuxOnly, AgeingTermination) {
  GTEST_SKIP() << "sends SIGINT, SIGTERM and SIGHUP while LARK-AGE waits in an open held by an LD_PRELOAD shim";
}

TEST(LinuxOnly, RefusedOpens) {
  GTEST_SKIP() << "ageing_refused_open_test and update_refused_open_test refuse an open through an LD_PRELOAD shim";
}

TEST(LinuxOnly, RefusedErrorLines) {
  GTEST_SKIP() << "ageing_refused_error_line_test refuses opens, a rename and an unlink through an LD_PRELOAD shim";
}

TEST(LinuxOnly, PosixFileModes) {
  GTEST_SKIP() << "the POSIX permission bits of new files and of the backup copy; Windows files take their "
                  "access from their directory";
}

TEST(LinuxOnly, CheckAccess) {
  GTEST_SKIP() << "update_check_access_test judges POSIX permission bits and owners, and runs the programs as "
                  "another user; the Windows services do not tell what a user may write";
}

TEST(LinuxOnly, RunStateOptions) {
  GTEST_SKIP() << "run_state_options_test holds the setup lock with flock and leaves a commit journal";
}

TEST(LinuxOnly, AgeingCommitOrder) {
  GTEST_SKIP() << "traces the renames with strace and refuses them through an LD_PRELOAD shim";
}

TEST(LinuxOnly, AgeingCommit) {
  GTEST_SKIP() << "ageing_commit_test refuses an unlink through an LD_PRELOAD shim; the deletion of the consumed "
                  "input is tested in win32_services_test";
}

TEST(LinuxOnly, FaultInjection) {
  GTEST_SKIP() << "fault_injection_test preloads a shim that strikes each POSIX file call in turn";
}

TEST(LinuxOnly, PosixSetupLock) {
  GTEST_SKIP() << "the lock file and the database's lock taken with flock, by two users and two setups; the "
                  "Win32 lock is tested in win32_services_test";
}

TEST(LinuxOnly, PosixJournalFile) {
  GTEST_SKIP() << "the POSIX journal file's mode whatever the umask, and a pipe or hard link in a copy's place";
}

TEST(LinuxOnly, PosixTrustedLinks) {
  GTEST_SKIP() << "symbolic links and pipes of other users, and one renamed over a name just before its open";
}

TEST(LinuxOnly, PlantedJournal) {
  GTEST_SKIP() << "journals planted with POSIX owners, modes, hard links and symbolic links";
}

TEST(LinuxOnly, PlantedLinks) {
  GTEST_SKIP() << "working files planted as other users' symbolic links or pipes in a shared directory";
}

TEST(LinuxOnly, JobScripts) {
  GTEST_SKIP() << "lark-monthly and lark-cron are the POSIX shell scripts of the systemd unit and the cron example";
}

}  // namespace
