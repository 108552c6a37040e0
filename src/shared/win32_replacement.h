// Rewrites on Windows that keep the old file whole until the new one is
// complete: the new content goes into a temporary beside the target, which
// is flushed and moved over it at the close. A device is written directly,
// and a file beside which no temporary can be made is rewritten in place.
#pragma once

#include "shared/io_codes.h"
#include "shared/win32_open_files.h"

namespace lark {

// The temporary's name is the target's with this and our process id after it.
inline constexpr char kWin32TemporaryMarker[] = ".LARK-TMP.";

// create() of the file named by slot.target, existing or not. On success
// the slot is in use, Direct or Replacement.
IoCode startWriting(Win32OpenFile& slot);

// The close of a Replacement: flushes the temporary and moves it over the
// target, write-through. After a failed write, or when any of it fails, the
// temporary is removed and the target left as it was. Frees the slot.
IoCode commitReplacement(Win32OpenFile& slot);

// The close of two Replacements as one step, as far as two files allow:
// both temporaries are flushed and closed before the first move, and the
// second move follows the first directly. Until the first move every
// failure leaves both targets as they were; a failed second move leaves the
// first replaced and the second as it was. When consumed is not null, that
// file is deleted right after the second move; a failed second move keeps
// it. Frees both slots.
IoCode commitReplacementPair(Win32OpenFile& first, Win32OpenFile& second, const WidePath* consumed);

// Removes the temporary and frees the slot.
void discardReplacement(Win32OpenFile& slot);

}  // namespace lark
