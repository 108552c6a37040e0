#!/usr/bin/env bash
# Runs the default suite of an existing build (build/default, made by
# `cmake --workflow --preset test`) once more as an ordinary user, so that a
# test that passes only for root fails CI. The user is made for the run
# (and removed after it). The build tree holds absolute paths (the programs
# under test, the source tree), so the suite runs at the same paths: in a
# mount namespace of its own, a copy of the source tree and the build,
# owned by the user, is mounted over the checkout; any directory above it
# that the user could not pass through is covered there by an empty one
# that leads to it. Nothing of the checkout itself is changed. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

.ci/install-missing.sh git util-linux passwd tar

if ((EUID != 0)); then
  echo "nonroot: needs root to make the user and the mount namespace" >&2
  exit 1
fi
checkout=$PWD
build=build/default
[[ -f $build/CTestTestfile.cmake ]] || {
  echo "nonroot: no build in $build (run cmake --workflow --preset test first)" >&2
  exit 1
}

user=lark-suite-$$
scratch=$(mktemp -d /tmp/lark-nonroot.XXXXXX)
cleanup() {
  rm -rf "$scratch"
  userdel "$user" >/dev/null 2>&1 || true
}
trap cleanup EXIT
useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
group=$(id -gn "$user")

# The tracked files and the build, nothing else of the checkout (no other
# build trees).
copy=$scratch/checkout
mkdir -p "$copy"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$copy"
mkdir -p "$copy/$(dirname "$build")"
cp -a "$build" "$copy/$build"
rm -rf "$copy/$build/Testing"
chown -R "$user:$group" "$copy"
chmod 755 "$scratch"

# The topmost directory on the way to the checkout that the user cannot
# pass through, if any.
blocked=
dir=$checkout
while [[ $dir != / ]]; do
  dir=$(dirname "$dir")
  setpriv --reuid="$user" --regid="$group" --clear-groups -- test -x "$dir" || blocked=$dir
done

# The default test preset, as the README's command runs it.
unshare --mount --propagation private -- bash -euo pipefail -c '
  checkout=$1 copy=$2 blocked=$3 user=$4 group=$5
  if [[ -n $blocked ]]; then
    mount -t tmpfs -o mode=755 lark-nonroot "$blocked"
    mkdir -p "$checkout"
  fi
  mount --bind "$copy" "$checkout"
  cd "$checkout"
  exec setpriv --reuid="$user" --regid="$group" --clear-groups -- \
    env HOME="$checkout" USER="$user" LOGNAME="$user" \
    ctest --preset default
' nonroot "$checkout" "$copy" "$blocked" "$user" "$group"
