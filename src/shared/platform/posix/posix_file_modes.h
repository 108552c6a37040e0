// How private the files of a run are: a file made anew is readable by no
// more users than the run's database, and a copy of the database takes the
// database's own mode. The one place that decides a new file's mode.
#pragma once

#include <sys/types.h>

namespace lark {

// The mode a file made anew is created with (the umask still applies):
// 0666, less the read and write bits for group and others that the
// database withholds.
mode_t newFileMode();

// The mode of a copy of a file of that mode: its permission bits, with
// reading and writing for the owner, who rewrites the copy next time.
mode_t copyMode(mode_t sourceMode);

// Makes newFileMode() follow a database of that mode; none (a database not
// there yet) limits nothing.
void followDatabaseMode(mode_t databaseMode);
void followNoDatabase();

}  // namespace lark
