// The choice of a rewrite, in the order every system follows: what stands
// there decides first (a device, a read-only file, a file that must keep its
// identity), then where a temporary can be made, then whether it can take
// over what the target keeps.
#include "shared/platform/rewrite_choice.h"

namespace lark {

namespace {

// The new content of a file that must keep its identity goes into a
// staging file: beside the target where its directory takes one, else in
// the working directory.
IoCode startStaged(SystemNames& names, SystemOpenFile& slot) {
  TemporaryRefusal refusal = TemporaryRefusal::Other;
  IoCode code = sys::createTemporary(names, slot, TemporaryPlace::BesideTarget, TemporaryUse::Rewrite, &refusal);
  if (code != kIoOk && refusal != TemporaryRefusal::Other) {
    code = sys::createTemporary(names, slot, TemporaryPlace::WorkingDirectory, TemporaryUse::Rewrite, &refusal);
  }
  if (code == kIoOk) slot.setUse(FileUse::Staged);
  return code;
}

IoCode startNewFile(SystemNames& names, SystemOpenFile& slot) {
  TemporaryRefusal refusal = TemporaryRefusal::Other;
  IoCode code = sys::createTemporary(names, slot, TemporaryPlace::BesideTarget, TemporaryUse::NewFile, &refusal);
  if (code == kIoOk) {
    slot.setUse(FileUse::Replacement);
    return kIoOk;
  }
  // A name too long for the marker: made whole in the working directory. A
  // directory that takes no new file refuses the file itself.
  if (refusal == TemporaryRefusal::NameTooLong) return startStaged(names, slot);
  // No directory to make the temporary in: the path is missing (3), as for
  // the file itself.
  return code == kFileNotFound ? kPathNotFound : code;
}

}  // namespace

IoCode startRewrite(SystemNames& names, SystemOpenFile& slot, const RewriteTarget& target) {
  switch (target.kind) {
    case RewriteTargetKind::AsItIs:
      slot.setUse(FileUse::Direct);
      return kIoOk;
    case RewriteTargetKind::NewFile:
      return startNewFile(names, slot);
    case RewriteTargetKind::ExistingFile:
      break;
  }
  if (target.readOnly) return kAccessDenied;  // as DOS refused it, even for root or an administrator
  if (target.keepsIdentity) return startStaged(names, slot);
  TemporaryRefusal refusal = TemporaryRefusal::Other;
  IoCode code = sys::createTemporary(names, slot, TemporaryPlace::BesideTarget, TemporaryUse::Rewrite, &refusal);
  if (code != kIoOk) return refusal != TemporaryRefusal::Other ? startStaged(names, slot) : code;
  // A temporary that cannot take over the target's owner stays private and
  // serves as the staging file.
  slot.setUse(sys::giveKeptTo(slot) ? FileUse::Replacement : FileUse::Staged);
  return kIoOk;
}

}  // namespace lark
