#!/usr/bin/env python3
"""Runs clang-tidy (the naming rule in .clang-tidy) over the sources of one or
more compile databases, a few files at a time, and keeps each file's answer
keyed by what decides it: the file, the project headers it includes, its
compile command, the extra arguments, the .clang-tidy files, the clang-tidy
version and this script. The cache lives outside the checkout
($VESKARI_LINT_CACHE, else $XDG_CACHE_HOME/veskari/lint-cache, else
~/.cache/veskari/lint-cache) and its keys say nothing of where the checkout
is, so a second run over an unchanged tree, or a fresh clone of it, reads only
the cache.

  scripts/tidy.py [-j N] DATABASE[:EXTRA,ARGS] ...

A file listed in several databases is linted with the first. Prints each
finding once and exits 1 when there is one.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CACHE = os.environ.get("VESKARI_LINT_CACHE") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "veskari", "lint-cache")
# Stands for the checkout's folder in keys and kept answers.
HERE = "<checkout>"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# Where the project's quoted includes resolve: modules by their folder under
# src/, test helpers under tests/.
SEARCH = [os.path.join(ROOT, "src"), os.path.join(ROOT, "tests")]
# Debian 12's default clang-tidy (14) cannot read libstdc++ 12's std::expected:
# it lacks the destructors chosen by constraints that <expected> and <variant>
# are written with. clang-tidy 19 from the same release reads them.
TIDY = "clang-tidy-19"
MODULE_LINK = re.compile(re.escape(ROOT) + r"/build/[^/]+/modules/[^/]+/")


def project_headers(path, seen):
    """The project headers `path` includes, directly or not, into `seen`."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return
    for name in INCLUDE.findall(text):
        for base in [os.path.dirname(path)] + SEARCH:
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                if candidate not in seen:
                    seen.add(candidate)
                    project_headers(candidate, seen)
                break


def digest(entry, extra, config, version):
    h = hashlib.sha256()
    with open(os.path.abspath(__file__), "rb") as f:
        h.update(f.read())  # how this script runs clang-tidy
    for part in (config, version, "\0".join(extra), entry["command"].replace(ROOT, HERE),
                 entry["directory"].replace(ROOT, HERE)):
        h.update(part.encode())
        h.update(b"\0")
    headers = set()
    project_headers(entry["file"], headers)
    for path in [entry["file"]] + sorted(headers):
        h.update(os.path.relpath(path, ROOT).encode())
        with open(path, "rb") as f:
            h.update(hashlib.sha256(f.read()).digest())
    return h.hexdigest()


def run(entry, db_dir, extra, key):
    cached = os.path.join(CACHE, key)
    if os.path.exists(cached):
        with open(cached, encoding="utf-8") as f:
            kept = json.load(f)
        return entry["file"], {"findings": [line.replace(HERE, ROOT) for line in kept["findings"]]}, True
    # A module's headers are reached through the build's links to its folder.
    headers = f"^{re.escape(ROOT)}/(src|tests|bench|build/[^/]+/modules/[^/]+)/"
    args = [TIDY, "--quiet", "-p", db_dir, f"--header-filter={headers}"]
    args += [f"--extra-arg={a}" for a in extra]
    proc = subprocess.run(args + [entry["file"]], capture_output=True, text=True, cwd=ROOT)
    out = proc.stdout + proc.stderr
    findings = [
        MODULE_LINK.sub(f"{ROOT}/src/", line)
        for line in out.splitlines()
        if re.match(r"^/.*:\d+:\d+: (warning|error):", line)
    ]
    if proc.returncode != 0 and not findings:
        findings = [f"{entry['file']}: clang-tidy failed:\n{out.strip()}"]
    result = {"findings": findings}
    os.makedirs(CACHE, exist_ok=True)
    tmp = f"{cached}.{os.getpid()}.tmp"  # two checkouts may write one answer at once
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({"findings": [line.replace(ROOT, HERE) for line in findings]}, f)
    os.replace(tmp, cached)
    return entry["file"], result, False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-j", type=int, default=2)
    parser.add_argument("databases", nargs="+")
    opts = parser.parse_args()
    config = ""
    for rel in (".clang-tidy", "tests/.clang-tidy"):
        with open(os.path.join(ROOT, rel), encoding="utf-8") as f:
            config += f.read() + "\0"
    version = subprocess.run([TIDY, "--version"], capture_output=True, text=True).stdout

    jobs, taken = [], set()
    for database in opts.databases:
        db, _, extra = database.partition(":")
        extra = [a for a in extra.split(",") if a]
        db_dir = os.path.join(ROOT, db)
        with open(os.path.join(db_dir, "compile_commands.json"), encoding="utf-8") as f:
            entries = json.load(f)
        for e in entries:
            rel = os.path.relpath(e["file"], ROOT)
            if not rel.startswith(("src/", "tests/", "bench/")) or not rel.endswith(".cpp") or rel in taken:
                continue
            if "command" not in e:
                e["command"] = " ".join(e["arguments"])
            taken.add(rel)
            jobs.append((e, db_dir, extra, digest(e, extra, config, version)))

    findings, fresh = [], 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=opts.j) as pool:
        for path, result, cached in pool.map(lambda j: run(*j), jobs):
            fresh += not cached
            for line in result["findings"]:
                if line not in findings:
                    findings.append(line)
    for line in findings:
        print(line)
    print(f"clang-tidy: {len(jobs)} files ({fresh} run, {len(jobs) - fresh} from the cache), {len(findings)} findings")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
