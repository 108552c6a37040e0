// How create() starts a rewrite: the file written directly, a replacement
// that a rename puts in its place at the close, or the new content staged
// and copied into the file where it stands. Written once for every system;
// each system answers the query about the target, makes the temporaries
// and ends them (the calls at the end).
#pragma once

#include <cstdint>

#include "shared/platform/io_codes.h"
#include "shared/platform/system_file_state.h"

namespace lark {

enum class RewriteTargetKind : std::uint8_t {
  NewFile,       // nothing there yet: the file is made anew
  AsItIs,        // a device, the console, a pipe: the slot already holds it open
  ExistingFile,  // a file on the disk
};

// The system's answer to "may this file be replaced by a rename, and what
// must it keep": what a replacement must carry over (owner, group, mode,
// attributes) the system has noted in the slot.
struct RewriteTarget {
  RewriteTargetKind kind = RewriteTargetKind::NewFile;
  bool readOnly = false;       // marked so, as DOS marks a file
  bool keepsIdentity = false;  // another hard link, or a link not to be followed
};

// Starts the rewrite of slot.target, which the system found as target says,
// through the door of the services that write it. On success the slot is
// in use, Direct, Replacement or Staged; on failure it is left free, with
// no temporary.
IoCode startRewrite(SystemNames& names, SystemOpenFile& slot, const RewriteTarget& target);

// Where a temporary is made: beside the target, or in the working directory
// (which holds the journal too) under the target's last name.
enum class TemporaryPlace : std::uint8_t { BesideTarget, WorkingDirectory };

// What a temporary becomes: a file made anew, which takes the mode of new
// files, or the new content of an existing file, private until it takes
// the target's place or is copied into it.
enum class TemporaryUse : std::uint8_t { NewFile, Rewrite };

// Why a temporary could not be made where it was asked for.
enum class TemporaryRefusal : std::uint8_t {
  NoNewFile,    // the directory takes no new file
  NameTooLong,  // the name with the marker is too long, or every one is taken
  Other,
};

namespace sys {

// Creates "<base>.LARK-TMP.<pid>" (".1", ".2" ... after it when the name
// is taken) as slot.temporary, open for writing in the slot; a file made
// anew is as private as `names` keep new files. On failure gives the code,
// with *refusal telling why.
IoCode createTemporary(SystemNames& names, SystemOpenFile& slot, TemporaryPlace place, TemporaryUse use,
                       TemporaryRefusal* refusal);

// Gives the temporary what the target must keep, as the query noted it.
// False where the system does not let us: then the temporary can only be
// copied into the target.
bool giveKeptTo(SystemOpenFile& slot);

}  // namespace sys

// The end of a temporary, each system's: finishTemporary makes its content
// durable (unless a sync since its last write did) and closes it, leaving
// the slot in use for the commit to take its paths; on failure it removes
// the temporary and frees the slot. discardReplacement removes the
// temporary and frees the slot.
IoCode finishTemporary(SystemOpenFile& slot);
void discardReplacement(SystemOpenFile& slot);

}  // namespace lark
