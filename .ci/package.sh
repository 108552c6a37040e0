#!/usr/bin/env bash
# CI step for the packages: builds the .deb (and the .tar.gz) with CPack,
# installs the .deb with dpkg -i, checks that the installed programs run on
# a copy of examples/ and that the manual pages came along, then removes the
# package again. Needs root, as CI has it.
set -euo pipefail
cd "$(dirname "$0")/.."

.ci/install-missing.sh g++ cmake ninja-build dpkg-dev gzip

rm -rf build/package
cmake --workflow --preset package
deb=$(echo build/package/lark-bbs_*.deb)
test -f "$deb"
test -f build/package/lark-bbs-*.tar.gz

dpkg -i "$deb"
scratch=$(mktemp -d)
trap 'dpkg -r lark-bbs >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

# The installed programs on the example setup: the update run's totals are
# fixed by the example's mail tree; the ageing run must end normally.
cp -r examples/. "$scratch"
(cd "$scratch" && /usr/bin/LARK-UPD >update.out)
grep -qx $'\\*\\*\\* Total No\\. in Database: 14  No\\. Updated: 2  No\\. Added: 4\r' "$scratch/update.out"
(cd "$scratch" && /usr/bin/LARK-AGE >ageing.out)
grep -qx $'\\*\\*\\* End of Processing\r' "$scratch/ageing.out"

# The lower-case names are links to the programs, and run them.
test "$(readlink /usr/bin/lark-upd)" = LARK-UPD
test "$(readlink /usr/bin/lark-age)" = LARK-AGE
lark-upd --version | grep -q '^LARK-UPD (LARK) '
lark-age -C "$scratch" --check >/dev/null

# The manual pages are in the package; where the image keeps /usr/share/man
# (minimal images leave it out), man finds them too.
dpkg-deb -c "$deb" | grep -q ' \./usr/share/man/man1/LARK-UPD\.1\.gz$'
dpkg-deb -c "$deb" | grep -q ' \./usr/share/man/man1/LARK-AGE\.1\.gz$'
dpkg-deb -c "$deb" | grep -q ' \./usr/share/man/man1/lark-upd\.1\.gz -> LARK-UPD\.1\.gz$'
dpkg-deb -c "$deb" | grep -q ' \./usr/share/man/man1/lark-age\.1\.gz -> LARK-AGE\.1\.gz$'
if [[ -f /usr/share/man/man1/LARK-UPD.1.gz ]] && command -v man >/dev/null; then
  test "$(man -w LARK-UPD)" = /usr/share/man/man1/LARK-UPD.1.gz
  test "$(man -w lark-upd)" = /usr/share/man/man1/lark-upd.1.gz
fi

dpkg -r lark-bbs
test ! -e /usr/bin/LARK-UPD
test ! -L /usr/bin/lark-upd
echo "package check passed: $deb"
