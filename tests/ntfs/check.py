#!/usr/bin/env python3
"""Helpers for the NTFS image checks (tests/cli.d/95-ntfs.sh, bench/ntfs).

  check.py normalize ANSWER MOUNT        an answer over the mounted image, its paths
                                          rooted at "/" as the image reader roots them
  check.py walk MOUNT FOLDER             the same answer worked out by walking the mount
                                          (where the program cannot read the mount itself)
  check.py drop EXPECTED PATH SIZE       EXPECTED less one file of SIZE bytes at PATH
  check.py folder EXPECTED ACTUAL [--damaged] [--any-separator]
  check.py largest EXPECTED ACTUAL N [--any-separator]
  check.py corrupt-record IMAGE NAME     breaks the fix-up of the file record named NAME
  check.py mft-past-end IMAGE            points the boot sector's $MFT past the volume
  check.py mft-records IMAGE             how many file records the $MFT holds, used or not

The comparisons print each difference and exit 1 when there is one.
"""
import json
import os
import stat
import struct
import sys


def load(p):
    with open(p, encoding="utf-8") as f:
        return json.load(f)


def rooted(path, mount):
    if path != mount and not path.startswith(mount + "/"):
        sys.exit("%r does not lie under %r" % (path, mount))
    return path[len(mount):] or "/"


def normalize(answer, mount):
    out = dict(answer)
    if "path" in out:
        out["path"] = rooted(out["path"], mount)
    for key in ("entries", "files"):
        if out.get(key) is not None:
            out[key] = [dict(e, path=rooted(e["path"], mount)) for e in out[key]]
    return out


def walk(mount, folder):
    # What AnalyzeFolder and LargestFiles would answer: links neither followed
    # nor counted, a file of several names counted once, at the first name a
    # walk in byte order of names meets, sizes as stat gives them, and files
    # of equal size in the order that walk meets them.
    base = os.path.join(mount, folder.strip("/"))
    rel = lambda p: rooted(p.rstrip("/"), mount.rstrip("/"))
    entries, files = [], []
    seen = set()

    def first(s):
        if s.st_nlink < 2:
            return True
        if (s.st_dev, s.st_ino) in seen:
            return False
        seen.add((s.st_dev, s.st_ino))
        return True

    def names(d):
        return sorted(os.listdir(d), key=os.fsencode)

    def below(d):
        size = count = 0
        for n in names(d):
            p = os.path.join(d, n)
            s = os.lstat(p)
            if stat.S_ISDIR(s.st_mode):
                sub_size, sub_count = below(p)
                size += sub_size
                count += sub_count
            elif stat.S_ISREG(s.st_mode) and first(s):
                size += s.st_size
                count += 1
                files.append({"name": n, "path": rel(p), "size": s.st_size})
        return size, count

    for name in names(base):
        p = os.path.join(base, name)
        st = os.lstat(p)
        if stat.S_ISLNK(st.st_mode):
            continue
        if stat.S_ISDIR(st.st_mode):
            size, count = below(p)
            entries.append({"name": name, "path": rel(p), "size": size, "files": count, "isDir": True, "hint": None})
        elif first(st):
            entries.append({"name": name, "path": rel(p), "size": st.st_size, "files": 1, "isDir": False, "hint": None})
            files.append({"name": name, "path": rel(p), "size": st.st_size})
        else:
            entries.append({"name": name, "path": rel(p), "size": 0, "files": 0, "isDir": False, "hint": None})
    entries.sort(key=lambda e: -e["size"])
    files.sort(key=lambda f: -f["size"])
    for f in files:
        f.update(files=1, isDir=False, hint=None)
    return {"path": rel(base), "total": sum(e["size"] for e in entries), "entries": entries or None,
            "partial": False, "skipped": 0, "files": files}


def drop(expected, path, size):
    out = dict(expected)
    out["total"] -= size
    kept = []
    for e in expected["entries"] or []:
        if e["path"] == path:
            continue
        if e["isDir"] and path.startswith(e["path"].rstrip("/") + "/"):
            e = dict(e, size=e["size"] - size, files=e["files"] - 1)
        kept.append(e)
    out["entries"] = kept or None
    return out


class Diff:
    def __init__(self, what):
        self.what, self.lines = what, []

    def check(self, ok, line):
        if not ok:
            self.lines.append(line)

    def report(self):
        if self.lines:
            print("    %s differs from the mounted image:" % self.what)
            for line in self.lines[:40]:
                print("      " + line)
            if len(self.lines) > 40:
                print("      ... and %d more" % (len(self.lines) - 40))
            sys.exit(1)


def separators(answer, any_separator):
    # The Windows build may write the image's paths with backslashes.
    if not any_separator:
        return answer
    fix = lambda e: dict(e, path=e["path"].replace("\\", "/"))
    out = dict(answer)
    if "path" in out:
        out["path"] = out["path"].replace("\\", "/")
    for key in ("entries", "files"):
        if out.get(key) is not None:
            out[key] = [fix(e) for e in out[key]]
    return out


def compare_folder(expected, actual, damaged):
    d = Diff("the answer for " + expected["path"])
    d.check(actual.get("path") == expected["path"], "path: %r, expected %r" % (actual.get("path"), expected["path"]))
    d.check(actual.get("total") == expected["total"], "total: %r, expected %r" % (actual.get("total"), expected["total"]))
    if damaged:
        d.check(actual.get("partial") is True, "partial: %r, expected true" % actual.get("partial"))
        d.check(isinstance(actual.get("skipped"), int) and actual["skipped"] >= 1,
                "skipped: %r, expected at least 1" % actual.get("skipped"))
    else:
        d.check(actual.get("partial") is False, "partial: %r, expected false" % actual.get("partial"))
        d.check(actual.get("skipped") == 0, "skipped: %r, expected 0" % actual.get("skipped"))
    want = {e["name"]: e for e in expected["entries"] or []}
    got_list = actual.get("entries") or []
    d.check((actual.get("entries") is None) == (expected["entries"] is None),
            "entries: %s, expected %s" % ("null" if actual.get("entries") is None else "a list",
                                          "null" if expected["entries"] is None else "a list"))
    got = {e.get("name"): e for e in got_list}
    d.check(len(got) == len(got_list), "entries: a name appears twice")
    for name in sorted(set(want) - set(got)):
        d.check(False, "missing entry %r (%d bytes)" % (name, want[name]["size"]))
    for name in sorted(set(got) - set(want)):
        d.check(False, "extra entry %r: %s" % (name, json.dumps(got[name], ensure_ascii=False)))
    for name in sorted(set(want) & set(got)):
        for key in ("path", "size", "files", "isDir", "hint"):
            if key == "hint" and want[name][key] is None:
                continue
            d.check(got[name].get(key) == want[name][key],
                    "%r: %s %r, expected %r" % (name, key, got[name].get(key), want[name][key]))
    sizes = [e.get("size") for e in got_list]
    d.check(sizes == sorted(sizes, key=lambda s: -(s or 0)), "entries not in order of size: %s" % sizes[:20])
    d.report()


def compare_largest(expected, actual, n):
    d = Diff("the %d largest files below %s" % (n, expected.get("path", "the folder")))
    want = expected["files"]
    got = actual.get("files") or []
    d.check(actual.get("partial") is False, "partial: %r, expected false" % actual.get("partial"))
    d.check(len(got) == min(n, len(want)), "%d files, expected %d" % (len(got), min(n, len(want))))
    # Of files of equal size, the ones a single walk in byte order of names
    # meets first: the same files over the mount as in the image.
    listed = lambda files: [(f.get("path"), f.get("size")) for f in files]
    for i, (g, w) in enumerate(zip(listed(got), listed(want))):
        d.check(g == w, "file %d: %s of %s bytes, expected %s of %s bytes" % (i + 1, g[0], g[1], w[0], w[1]))
    for f in got:
        d.check(f.get("name") == f.get("path", "").rsplit("/", 1)[-1], "name %r of %r" % (f.get("name"), f.get("path")))
        d.check(f.get("files") == 1 and f.get("isDir") is False, "%r: files %r isDir %r" % (f.get("path"), f.get("files"), f.get("isDir")))
    d.report()


def records(data):
    """Yields (offset, names) of each file record in use, found at 1 KiB steps."""
    for off in range(0, len(data) - 1023, 1024):
        if data[off:off + 4] != b"FILE":
            continue
        rec = bytearray(data[off:off + 1024])
        usa_ofs, usa_count = struct.unpack_from("<HH", rec, 4)
        if usa_ofs + 2 * usa_count > 1024 or usa_count < 2 or (usa_count - 1) * 512 > 1024:
            continue
        for i in range(1, usa_count):
            rec[i * 512 - 2:i * 512] = rec[usa_ofs + 2 * i:usa_ofs + 2 * i + 2]
        flags, = struct.unpack_from("<H", rec, 0x16)
        if not flags & 1:
            continue
        at, names = struct.unpack_from("<H", rec, 0x14)[0], []
        while at + 8 <= 1024:
            kind, length = struct.unpack_from("<II", rec, at)
            if kind == 0xFFFFFFFF or length < 8 or at + length > 1024:
                break
            if kind == 0x30 and rec[at + 8] == 0:
                value = at + struct.unpack_from("<H", rec, at + 0x14)[0]
                count = rec[value + 0x40]
                names.append(rec[value + 0x42:value + 0x42 + 2 * count].decode("utf-16-le", "replace"))
            at += length
        yield off, names


def corrupt_record(image, name):
    with open(image, "r+b") as f:
        data = f.read()
        found = [off for off, names in records(data) if name in names]
        if len(found) != 1:
            sys.exit("expected one file record named %r, found %d" % (name, len(found)))
        off = found[0]
        usa_ofs, = struct.unpack_from("<H", data, off + 4)
        usn, = struct.unpack_from("<H", data, off + usa_ofs)
        # The first sector's last two bytes no longer match the update sequence number.
        f.seek(off + 510)
        f.write(struct.pack("<H", usn ^ 0xFFFF))
    print(off)


def mft_past_end(image):
    with open(image, "r+b") as f:
        boot = f.read(512)
        spc = boot[0x0D]
        sectors, = struct.unpack_from("<Q", boot, 0x28)
        f.seek(0x30)
        f.write(struct.pack("<Q", sectors // spc + 1000))


def mft_records(image):
    with open(image, "rb") as f:
        boot = f.read(512)
        cluster = struct.unpack_from("<H", boot, 0x0B)[0] * boot[0x0D]
        mft_lcn, = struct.unpack_from("<Q", boot, 0x30)
        per = struct.unpack_from("<b", boot, 0x40)[0]
        record_size = 1 << -per if per < 0 else per * cluster
        f.seek(mft_lcn * cluster)
        rec = bytearray(f.read(record_size))
    usa_ofs, usa_count = struct.unpack_from("<HH", rec, 4)
    for i in range(1, usa_count):
        rec[i * 512 - 2:i * 512] = rec[usa_ofs + 2 * i:usa_ofs + 2 * i + 2]
    at = struct.unpack_from("<H", rec, 0x14)[0]
    while at + 8 <= record_size:
        kind, length = struct.unpack_from("<II", rec, at)
        if kind == 0xFFFFFFFF or length < 8:
            break
        if kind == 0x80 and rec[at + 8] == 1 and rec[at + 9] == 0:
            return struct.unpack_from("<Q", rec, at + 0x30)[0] // record_size
        at += length
    sys.exit("no $DATA in the $MFT's own record")


def main(argv):
    cmd, args = argv[1], argv[2:]
    flags = {a for a in args if a.startswith("--")}
    args = [a for a in args if not a.startswith("--")]
    if cmd == "normalize":
        print(json.dumps(normalize(load(args[0]), args[1].rstrip("/")), ensure_ascii=False))
    elif cmd == "walk":
        print(json.dumps(walk(args[0], args[1]), ensure_ascii=False))
    elif cmd == "drop":
        print(json.dumps(drop(load(args[0]), args[1], int(args[2])), ensure_ascii=False))
    elif cmd == "folder":
        compare_folder(load(args[0]), separators(load(args[1]), "--any-separator" in flags), "--damaged" in flags)
    elif cmd == "largest":
        compare_largest(load(args[0]), separators(load(args[1]), "--any-separator" in flags), int(args[2]))
    elif cmd == "corrupt-record":
        corrupt_record(args[0], args[1])
    elif cmd == "mft-past-end":
        mft_past_end(args[0])
    elif cmd == "mft-records":
        print(mft_records(args[0]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
