#!/usr/bin/env bash
# CI step for the packages: builds the .deb and the .tar.gz with CPack and
# checks what the .deb ships: lintian on the package, mandoc on its manual
# pages, systemd-analyze on its units, logrotate on its example. Then it
# unpacks the .deb into a throwaway root, never onto this machine, runs its
# postinst there to make the user of the units from its sysusers entry, and
# runs from the unpacked tree the ExecStart line of each service as the
# service's user, in a copy of examples/ that the instance names. Needs root,
# as CI has it.
set -euo pipefail
cd "$(dirname "$0")/.."

.ci/install-missing.sh g++ cmake ninja-build dpkg-dev gzip tar lintian mandoc man-db systemd logrotate util-linux passwd

failed=0
fail() {
  echo "package check: $*" >&2
  failed=1
}

rm -rf build/package
mkdir -p build
cmake --workflow --preset package 2>&1 | tee build/package-workflow.log
if grep -q 'CMake Warning' build/package-workflow.log; then
  fail "the package build gives CMake warnings"
fi
deb=$(echo build/package/lark-bbs_*.deb)
test -f "$deb"
test -f build/package/lark-bbs-*.tar.gz

scratch=$(mktemp -d)
created_user=
cleanup() {
  rm -rf "$scratch"
  if [[ -n $created_user ]]; then
    userdel "$created_user" >/dev/null 2>&1 || true
    groupdel "$created_user" >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
chmod 755 "$scratch"
root=$scratch/root
dpkg -x "$deb" "$root"

# lintian: no error and no warning; every other tag explained in
# packaging/lintian.md.
lintian_report=$(lintian --pedantic --display-info --display-experimental --fail-on none "$deb" 2>/dev/null)
[[ -z $lintian_report ]] || printf '%s\n' "$lintian_report"
while read -r kind _ tag _; do
  case $kind in
    E: | W:) fail "lintian: $tag" ;;
    I: | P: | X:) grep -q "\`$tag\`" packaging/lintian.md || fail "lintian: $tag is not explained in packaging/lintian.md" ;;
  esac
done <<<"$lintian_report"

# The lower-case names: links to the programs and their manual pages, and
# the links run.
for program in LARK-UPD LARK-AGE; do
  lower=${program,,}
  [[ $(readlink "$root/usr/bin/$lower") == "$program" ]] || fail "/usr/bin/$lower is no link to $program"
  [[ $(readlink "$root/usr/share/man/man1/$lower.1.gz") == "$program.1.gz" ]] ||
    fail "$lower.1.gz is no link to $program.1.gz"
  "$root/usr/bin/$lower" --version | grep -q "^$program (LARK) " || fail "$lower --version"
done

# The manual pages as the package ships them.
pages=("$root"/usr/share/man/man1/LARK-*.1.gz)
((${#pages[@]} >= 2)) || fail "the manual pages are missing"
for page in "${pages[@]}"; do
  mandoc -Tlint -Wall "$page" || fail "mandoc: ${page#"$root"}"
done

# The unit files of a tree unpacked in ROOT, each template as an instance
# for a BBS directory, checked against the distribution's own units, which
# --root wants in the root; the manual pages of Documentation= are looked
# up in the root too. The copy leaves out units of this package that the
# machine may have installed: in /etc they would stand in for the tree's.
verify_units() {
  local root=$1 unit_dir=$2 man_dir=$3 instances unit name report
  local units=("$unit_dir"/lark-*)
  ((${#units[@]} == 4)) || fail "expected four unit files in ${unit_dir#"$root"}, found ${#units[@]}"
  instances=$(mktemp -d -p "$scratch")
  mkdir -p "$root/etc/systemd/system"
  cp -r /lib/systemd/system/. "$root/etc/systemd/system/"
  rm -f "$root"/etc/systemd/system/lark-*
  for unit in "${units[@]}"; do
    name=$(basename "$unit")
    ln -s "$unit" "$instances/${name/@./@$bbs_instance.}"
  done
  report=$(MANPATH=$man_dir systemd-analyze verify --root="$root" "$instances"/* 2>&1) ||
    fail "systemd-analyze verify failed in ${unit_dir#"$root"}"
  [[ -z $report ]] || fail "systemd-analyze verify: $report"
}
bbs_instance=$(systemd-escape --path /srv/bbs)
verify_units "$root" "$root/usr/lib/systemd/system" "$root/usr/share/man"

# The installed documents link only to files of the package.
cmake -DTREE="$root" -DDOC_DIR="$root/usr/share/doc/lark-bbs" -P cmake/CheckDocLinks.cmake ||
  fail "the installed documents of the .deb have dead links"

# The .tar.gz unpacked as the README shows, below /usr/local of a throwaway
# root: its documents link to its own files, its units pass the same
# checks, and they and its cron example name programs that are there.
tar_root=$scratch/tar-root
mkdir -p "$tar_root/usr/local"
tar -C "$tar_root/usr/local" --strip-components=1 -xzf build/package/lark-bbs-*.tar.gz
cmake -DTREE="$tar_root" -DDOC_DIR="$tar_root/usr/local/share/doc/lark-bbs" -P cmake/CheckDocLinks.cmake ||
  fail "the installed documents of the .tar.gz have dead links"
verify_units "$tar_root" "$tar_root/usr/local/lib/systemd/system" "$tar_root/usr/local/share/man"
tar_paths=$(sed -n 's/^ExecStart=//p' "$tar_root"/usr/local/lib/systemd/system/lark-*.service
  awk '$1 ~ /^[0-9*]/ && NF >= 7 { for (i = 7; i <= NF; i++) if ($i ~ /^\//) print $i }' \
    "$tar_root/usr/local/share/doc/lark-bbs/cron.d/lark-bbs" | grep -v '^/srv/')
(($(wc -l <<<"$tar_paths") == 6)) || fail "the .tar.gz's units and cron example: expected 6 programs, found $tar_paths"
while read -r program; do
  [[ $program == /usr/local/* && -x $tar_root$program ]] ||
    fail "the .tar.gz's units or cron example name $program, which it does not put there"
done <<<"$tar_paths"

# One release everywhere: the newest entry of the changelog names the
# .deb's version and revision and the .tar.gz's version, and the programs
# and manual pages of both trees give that version.
read -r _ release _ <packaging/debian/changelog
release=${release#(}
release=${release%)}
version=${release%-*}
[[ $(dpkg-deb -f "$deb" Version) == "$release" ]] || fail "the .deb's version is not the changelog's $release"
[[ -f build/package/lark-bbs-$version-Linux.tar.gz ]] || fail "no .tar.gz named for version $version"
for tree in "$root/usr" "$tar_root/usr/local"; do
  for program in LARK-UPD LARK-AGE; do
    said=$("$tree/bin/$program" --version | head -n 1)
    [[ ${said%$'\r'} == "$program (LARK) $version" ]] ||
      fail "${tree#"$scratch"}/bin/$program --version gives $said, not $version"
    header=$(gzip -dc "$tree/share/man/man1/$program.1.gz" | grep '^\.TH ')
    [[ $header == ".TH $program 1 "*" \"LARK $version\" "* ]] ||
      fail "${tree#"$scratch"}/share/man/man1/$program.1.gz: $header does not name LARK $version"
  done
done

# The control fields an operator's install relies on.
[[ $(dpkg-deb -f "$deb" Recommends) == *dos2unix* ]] || fail "the package does not recommend dos2unix"
[[ $(dpkg-deb -f "$deb" Depends) == *systemd-sysusers* ]] || fail "the package does not depend on a systemd-sysusers"

# The user of both services is the one the package's sysusers entry makes,
# and the package's postinst makes it: run as dpkg runs it for an install
# into another root, in a root that holds only the entry, it must leave a
# system user and group of that name that cannot log in.
unit_value() { sed -n "s/^$2=//p" "$1" | tail -n 1; }
sysusers_entry=$root/usr/lib/sysusers.d/lark-bbs.conf
bbs_user=$(unit_value "$root/usr/lib/systemd/system/lark-upd@.service" User)
[[ $(unit_value "$root/usr/lib/systemd/system/lark-age@.service" User) == "$bbs_user" ]] ||
  fail "the two services run as different users"
[[ $(awk '$1 == "u" { print $2 }' "$sysusers_entry") == "$bbs_user" ]] ||
  fail "the sysusers entry does not make the services' user $bbs_user"
sysroot=$scratch/sysroot
mkdir -p "$sysroot/etc" "$sysroot/usr/lib/sysusers.d" "$scratch/control"
cp "$sysusers_entry" "$sysroot/usr/lib/sysusers.d/"
dpkg-deb -e "$deb" "$scratch/control"
if DPKG_ROOT=$sysroot sh -e "$scratch/control/postinst" configure >"$scratch/postinst.out" 2>&1; then
  IFS=: read -r _ _ uid gid _ _ shell < <(grep "^$bbs_user:" "$sysroot/etc/passwd") || true
  { [[ -n ${uid:-} ]] && ((uid < 1000)); } || fail "the postinst made no system user $bbs_user"
  [[ ${shell:-} == */nologin ]] || fail "the user $bbs_user can log in (shell ${shell:-none})"
  grep -q "^$bbs_user:x:${gid:-}:" "$sysroot/etc/group" || fail "the postinst made no group $bbs_user"
else
  cat "$scratch/postinst.out"
  fail "the postinst failed"
fi

# The same entry makes the user on this machine for the runs below, when it
# has none (removed again at the end).
if ! id -u "$bbs_user" >/dev/null 2>&1; then
  systemd-sysusers "$sysusers_entry"
  created_user=$bbs_user
fi

# A run that the start timeout of a oneshot service stops is a failed start
# (result 'timeout'), whatever status the run then ends with: the status 255
# of SuccessExitStatus= counts only for a stop that was asked for. That
# needs a finite TimeoutStartSec= (0 is none), and TimeoutStartFailureMode=
# at its default, terminate: the run then ends through its stop request,
# every file as it was.
for unit in "$root"/usr/lib/systemd/system/lark-*.service; do
  name=$(basename "$unit")
  [[ $(unit_value "$unit" Type) == oneshot ]] || fail "$name is not Type=oneshot"
  limit=$(systemd-analyze timespan "$(unit_value "$unit" TimeoutStartSec)" 2>/dev/null | sed -n 's/^ *Human: //p')
  [[ -n $limit && $limit != infinity && $limit != 0 ]] || fail "$name has no finite TimeoutStartSec="
  [[ -z $(unit_value "$unit" TimeoutStartFailureMode) ]] || fail "$name sets TimeoutStartFailureMode="
done

# The logrotate example, read as logrotate reads it (debug: nothing rotated).
logrotate --debug --state "$scratch/logrotate.state" "$root/usr/share/doc/lark-bbs/logrotate.d/lark-bbs" \
  >"$scratch/logrotate.out" 2>&1 || {
  cat "$scratch/logrotate.out"
  fail "logrotate does not take the example"
}

# Every program the cron example names is in the package.
cron_paths=$(awk '$1 ~ /^[0-9*]/ && NF >= 7 { for (i = 7; i <= NF; i++) if ($i ~ /^\//) print $i }' \
  "$root/usr/share/doc/lark-bbs/cron.d/lark-bbs")
while read -r program; do
  [[ -x $root$program ]] || fail "the cron example names $program, which the package lacks"
done < <(grep -v '^/srv/' <<<"$cron_paths")

# A fresh copy of the example setup for one service, owned by its user; the
# last ageing run a month ago, as the example run has it.
example_for() {
  local dir=$1 user=$2 month
  mkdir -p "$dir"
  cp -r examples/. "$dir"
  month=$((($(date +%-m) + 10) % 12 + 1))
  { printf '%s\r\n' "$month" && tail -n +2 examples/LARK-AGE.SYS; } >"$dir/LARK-AGE.SYS"
  chown -R "$user:" "$dir"
}

# Runs a service's ExecStart line as its User=, in the directory its
# WorkingDirectory= names for the instance of that directory, with the
# programs of the throwaway root.
run_exec_start() {
  local unit=$1 dir=$2 user exec_start working_dir
  user=$(unit_value "$unit" User)
  exec_start=$(unit_value "$unit" ExecStart)
  working_dir=$(unit_value "$unit" WorkingDirectory)
  [[ $working_dir == /%I && $exec_start == /* ]] || {
    fail "$(basename "$unit"): expected WorkingDirectory=/%I and an absolute ExecStart"
    return 1
  }
  (cd "$dir" && setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups -- "$root$exec_start")
}

# The update service on the example: the check of the operator guide's
# checklist as the service's user, then the run, with the totals the mail
# tree gives.
update_dir=$scratch/update/bbs
example_for "$update_dir" "$bbs_user"
setpriv --reuid="$bbs_user" --regid="$(id -g "$bbs_user")" --clear-groups -- \
  "$root/usr/bin/lark-upd" -C "$update_dir" --check >"$scratch/check.out" ||
  fail "lark-upd --check as $bbs_user ended with status $?"
grep -qx $'\\*\\*\\* A run would work\\.\r' "$scratch/check.out" || fail "lark-upd --check as $bbs_user: no run would work"
if run_exec_start "$root/usr/lib/systemd/system/lark-upd@.service" "$update_dir" >"$scratch/update.out"; then
  grep -qx $'\\*\\*\\* Total No\\. in Database: 14  No\\. Updated: 2  No\\. Added: 4\r' "$scratch/update.out" ||
    fail "the update service's run did not give the example's totals"
else
  fail "the update service's run ended with status $?"
fi

# The monthly service on the example whose LARK-UPD.CNF has no AGEOK= line:
# the seen flags are written all the same, so the two BBSs not seen for more
# than six months go, and the settings file comes back as it was.
ageing_dir=$scratch/ageing/bbs
example_for "$ageing_dir" "$bbs_user"
grep -av '^AGEOK=' examples/LARK-UPD.CNF >"$ageing_dir/LARK-UPD.CNF"
cp "$ageing_dir/LARK-UPD.CNF" "$scratch/settings.before"
if run_exec_start "$root/usr/lib/systemd/system/lark-age@.service" "$ageing_dir" >"$scratch/ageing.out"; then
  grep -qx $'\\*\\*\\* There were 2 BBS\'s Deleted & 12 Stored\\. \r' "$scratch/ageing.out" ||
    fail "the monthly service's run did not delete the example's two old BBSs"
  cmp -s "$scratch/settings.before" "$ageing_dir/LARK-UPD.CNF" ||
    fail "the monthly service's run did not put LARK-UPD.CNF back"
else
  fail "the monthly service's run ended with status $?"
fi

((failed == 0)) || exit 1
echo "package check passed: $deb"
