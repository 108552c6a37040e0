#!/usr/bin/env python3
"""Runs clang-tidy over the sources of compile databases, skipping each source
whose last check, with everything that could change its result the same, gave
no finding.

Usage: clang-tidy-cached.py --cache DIR --log FILE --jobs N BUILD_DIR=REGEX...

Each BUILD_DIR holds a compile_commands.json; the sources whose absolute path
matches REGEX (a Python regular expression, searched) are checked with
`clang-tidy -p BUILD_DIR -quiet SOURCE`. A source passes when clang-tidy ends
with status 0 and prints no warning and no error; the findings of the others
are printed, and the whole output of every run goes to the log.

A pass is remembered in the cache under a key made of:
- clang-tidy's version, and the content of its program and of the libraries
  it loads, and of this script, which says how it is called;
- every .clang-tidy from the source's folder up to the root;
- the compile command and its folder;
- the path and the content of every file the preprocessor reads for the
  source (clang's own -M list, the source and the headers, the system ones
  included);
- the names of the files an #include could find in place of one read: in
  the checkout, the tracked files other than *.cpp in the top folders of the
  checked sources that have the name (the last part of the path) of a file
  read, since an #include that finds another file names it by the same last
  part, or the name that a __has_include in a file read looks for (all of
  them when that name is a macro); outside the checkout, every file in the include search
  folders; so that a new header that would be found before one read last
  time changes the key too, and an unrelated new header changes no key.
Paths inside the checkout are taken relative to it, so another clone of the
same commit finds the same keys; whether the checkout's own path matches the
HeaderFilterRegex of .clang-tidy is part of the key, since that decides which
headers report. A source with a finding is never remembered, so it is checked
(and fails) every time. Without a clang++ of clang-tidy's version every source
is checked.

The sources are checked longest first, by the times of earlier runs kept in
the cache; the status is 1 when any source fails, 0 otherwise.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

ROOT = os.getcwd()
FINDING = re.compile(r": (warning|error): ")
COLOUR = re.compile(r"\x1b\[[0-9;]*m")


def sha(data):
    return hashlib.sha256(data).hexdigest()


_file_hashes = {}


def file_hash(path):
    if path not in _file_hashes:
        try:
            with open(path, "rb") as f:
                _file_hashes[path] = sha(f.read())
        except OSError:
            _file_hashes[path] = "missing"
    return _file_hashes[path]


# A probe: __has_include( and the name, or what stands in its place. Without
# the parenthesis (#ifdef __has_include) it looks for nothing.
HAS_INCLUDE = re.compile(rb"__has_include(?:_next)?\s*\(\s*([<\"]([^>\"]*)[>\"])?")
_probed = {}


def probed_names(path):
    """The last parts of the names that __has_include looks for in the file, or
    None when one of them is not written out (a macro)."""
    if path not in _probed:
        try:
            with open(path, "rb") as f:
                text = f.read()
        except OSError:
            text = b""
        names = set()
        for match in HAS_INCLUDE.finditer(text):
            if match.group(1) is None:
                names = None
                break
            names.add(os.path.basename(match.group(2).decode("utf-8", "surrogateescape")))
        _probed[path] = names
    return _probed[path]


def relative(path):
    path = os.path.normpath(path)
    if path == ROOT or path.startswith(ROOT + os.sep):
        return "<checkout>" + path[len(ROOT):]
    return path


def without_checkout(text):
    """text with the checkout's path, wherever it appears, as <checkout>."""
    return text.replace(ROOT + os.sep, "<checkout>" + os.sep)


def tool_fingerprint(tidy):
    version = subprocess.run([tidy, "--version"], capture_output=True, text=True, check=True).stdout
    parts = [version, file_hash(os.path.realpath(tidy))]
    ldd = subprocess.run(["ldd", os.path.realpath(tidy)], capture_output=True, text=True).stdout
    for library in sorted(re.findall(r"=> (/\S+)", ldd)):
        parts.append(library + " " + file_hash(os.path.realpath(library)))
    return sha("\n".join(parts).encode()), re.search(r"version (\d+)\.", version).group(1)


def find_clang(major):
    for name in ("clang++-" + major, "clang++"):
        path = shutil.which(name)
        if path:
            out = subprocess.run([path, "--version"], capture_output=True, text=True).stdout
            if re.search(r"version " + major + r"\.", out):
                return path
    return None


def configs_above(folder):
    """The .clang-tidy files from folder up to /, and what they say."""
    parts = []
    while True:
        candidate = os.path.join(folder, ".clang-tidy")
        if os.path.isfile(candidate):
            with open(candidate, "rb") as f:
                parts.append(relative(candidate) + " " + sha(f.read()))
        parent = os.path.dirname(folder)
        if parent == folder:
            return parts
        folder = parent


def header_filter_matches_checkout():
    try:
        with open(os.path.join(ROOT, ".clang-tidy"), encoding="utf-8") as f:
            match = re.search(r"^HeaderFilterRegex:\s*'([^']*)'", f.read(), re.M)
    except OSError:
        match = None
    if not match:
        return "checkout at " + ROOT  # no sharing between clones when unsure
    return "checkout path matches the header filter: %s" % bool(re.search(match.group(1), ROOT + "/"))


def compile_arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def preprocessor_arguments(clang, entry):
    args = compile_arguments(entry)[1:]
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
        elif arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif arg in ("-c", "-MD", "-MMD") or arg.startswith("-o"):
            pass
        else:
            out.append(arg)
    return [clang] + out


def dependencies(clang, entry):
    """The files the preprocessor reads for the entry's source, or None."""
    result = subprocess.run(preprocessor_arguments(clang, entry) + ["-M", "-MF", "-"],
                            cwd=entry["directory"], capture_output=True)
    if result.returncode != 0:
        return None
    text = result.stdout.decode("utf-8", "surrogateescape").replace("\\\n", " ")
    text = text.split(":", 1)[1]
    names = re.findall(r"(?:\\.|[^\s\\])+", text)
    return sorted({os.path.normpath(os.path.join(entry["directory"], re.sub(r"\\(.)", r"\1", n)))
                   for n in names})


_search_probes = {}
_folder_listings = {}


def search_folders_listing(clang, entry):
    """The names of the files in the include search folders outside the checkout."""
    args = tuple(a for a in preprocessor_arguments(clang, entry) if a != entry["file"])
    if args not in _search_probes:
        probe = subprocess.run(list(args) + ["-E", "-v", "-x", "c++", "/dev/null", "-o", "/dev/null"],
                               cwd=entry["directory"], capture_output=True, text=True).stderr
        _search_probes[args] = tuple(os.path.normpath(line.strip().split(" (")[0])
                                     for line in probe.splitlines() if line.startswith(" /"))
    folders = _search_probes[args]
    if folders not in _folder_listings:
        names = []
        for folder in folders:
            if relative(folder) != folder:
                continue  # inside the checkout: the tracked files stand for it
            for top, _, files in os.walk(folder):
                names.extend(os.path.join(top, name) for name in files)
        _folder_listings[folders] = sha("\n".join([relative(f) for f in folders] + sorted(names)).encode())
    return _folder_listings[folders]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--clang-tidy", default="clang-tidy")
    parser.add_argument("trees", nargs="+", metavar="BUILD_DIR=REGEX")
    options = parser.parse_args()

    tidy = shutil.which(options.clang_tidy)
    tool, major = tool_fingerprint(tidy)
    clang = find_clang(major)
    tracked = subprocess.run(["git", "ls-files", "-z"], capture_output=True, check=True).stdout
    tracked = tracked.decode("utf-8", "surrogateescape").split("\0")
    os.makedirs(options.cache, exist_ok=True)

    jobs = []  # (build dir, entry)
    for tree in options.trees:
        build, regex = tree.split("=", 1)
        build = os.path.abspath(build)
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
            entries = json.load(f)
        for entry in entries:
            entry["file"] = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
            if re.search(regex, entry["file"]):
                jobs.append((build, entry))

    # Any file that an #include could find in the checkout: the tracked files
    # other than sources, in the top folders that hold the checked sources.
    tops = {relative(entry["file"]).split(os.sep)[1] for _, entry in jobs}
    includable = [name for name in tracked if name.split("/")[0] in tops and not name.endswith(".cpp")]
    with open(__file__, "rb") as f:
        this_script = sha(f.read())  # how clang-tidy is called
    includable_by_name = {}
    for name in includable:
        includable_by_name.setdefault(os.path.basename(name), []).append(name)
    everything_includable = sha("\n".join(includable).encode())
    common = [tool, this_script, header_filter_matches_checkout()]

    def includable_in_place_of(deps):
        last_parts = {os.path.basename(d) for d in deps}
        for d in deps:
            probed = probed_names(d)
            if probed is None:
                return everything_includable
            last_parts |= probed
        names = sorted(name for part in last_parts for name in includable_by_name.get(part, []))
        return sha("\n".join(names).encode())

    def key_of(build, entry):
        if clang is None:
            return None
        deps = dependencies(clang, entry)
        if deps is None:
            return None
        parts = common + configs_above(os.path.dirname(entry["file"]))
        parts.append(relative(build))
        parts.append(relative(entry["directory"]))
        parts.append(without_checkout(" ".join(compile_arguments(entry))))
        parts.append(relative(entry["file"]))
        parts.append(search_folders_listing(clang, entry))
        parts.append(includable_in_place_of(deps))
        parts.extend(relative(d) + " " + file_hash(d) for d in deps)
        return sha("\n".join(parts).encode())

    def remembered_seconds(entry):
        path = os.path.join(options.cache, "times", sha(relative(entry["file"]).encode()))
        try:
            with open(path, encoding="utf-8") as f:
                return float(f.read())
        except (OSError, ValueError):
            return float("inf")  # never timed: first

    def check(build, entry):
        key = key_of(build, entry)
        if key and os.path.exists(os.path.join(options.cache, "passed", key)):
            return entry["file"], "cached", "", 0.0
        start = time.monotonic()
        result = subprocess.run([tidy, "-p", build, "-quiet", entry["file"]], capture_output=True)
        seconds = time.monotonic() - start
        output = COLOUR.sub("", (result.stdout + result.stderr).decode("utf-8", "replace"))
        passed = result.returncode == 0 and not FINDING.search(output)
        os.makedirs(os.path.join(options.cache, "times"), exist_ok=True)
        with open(os.path.join(options.cache, "times", sha(relative(entry["file"]).encode())), "w") as f:
            f.write("%.1f" % seconds)
        if passed and key:
            os.makedirs(os.path.join(options.cache, "passed"), exist_ok=True)
            with open(os.path.join(options.cache, "passed", key), "w") as f:
                f.write(relative(entry["file"]) + "\n")
        if passed:
            status = "passed"
        elif result.returncode == 0:
            status = "findings"
        else:
            status = "failed (status %d)" % result.returncode
        return entry["file"], status, output, seconds

    jobs.sort(key=lambda job: remembered_seconds(job[1]), reverse=True)
    failed = []
    counts = {"cached": 0, "checked": 0}
    with open(options.log, "w", encoding="utf-8") as log, \
            concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for source, status, output, seconds in pool.map(lambda job: check(*job), jobs):
            counts["cached" if status == "cached" else "checked"] += 1
            log.write("clang-tidy %s: %s (%.1f s)\n%s" % (relative(source), status, seconds, output))
            if status not in ("cached", "passed"):
                failed.append((source, status, output))
    for source, status, output in failed:
        findings = sorted({line for line in output.splitlines() if FINDING.search(line)})
        print("clang-tidy %s: %s" % (os.path.relpath(source), status))
        print("\n".join(findings) if findings else "\n".join(output.splitlines()[-60:]))
    print("clang-tidy: %d sources, %d checked, %d unchanged since a clean check%s" %
          (len(jobs), counts["checked"], counts["cached"],
           "" if clang else " (no clang++ " + major + ": nothing remembered)"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
