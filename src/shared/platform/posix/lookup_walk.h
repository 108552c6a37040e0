// The directories a lookup of a path passes through, judged for a run as
// root: a directory another user may write lets that user swap a name in
// it between root's look and root's use of the path.
#pragma once

#include <cstddef>

#include "shared/platform/posix/posix_path.h"

namespace lark {

struct LookupDoubt {
  bool found = false;
  bool ofOther = false;  // owned by a user other than root (else: its mode lets others write)
  unsigned ownerId = 0;
  PosixPath directory;  // as the walk reached it
};

// Walks the path as the system looks it up, one name at a time from / or
// the working directory, through every symbolic link of root's (at most
// 40; one of another user's is the run's open to refuse), and
// judges each directory a name is looked up in, and the path itself when it
// is a directory: the first one owned by a user other than root, or with a
// group or other write bit (a sticky one too), is the doubt. The walk ends
// without a doubt where a name is missing: the run then reports that.
void findDoubtOnTheWay(const PosixPath& path, LookupDoubt* doubt);

}  // namespace lark
