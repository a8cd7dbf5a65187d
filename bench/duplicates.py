#!/usr/bin/env python3
"""The duplicate bench's tree, its truth, the floor's reading list and the
comparison of each tool's groups with the truth (bench/duplicates).

  duplicates.py make TREE MADE              the tree, and its truth in MADE
  duplicates.py floor TREE MADE BLOCK LIST  what a finder must read, in LIST
  duplicates.py compare TREE MADE KIND OUT  a tool's groups beside the truth

A group of the truth is a set of paths of identical files: a file of several
names is one file, named by its first name in byte order of paths; empty files
are in no group.
"""
import hashlib
import json
import os
import random
import sys

SEED = 20250614
FILES = 200_000  # names of regular files, links and copies included
MEDIA = [  # (name, MB, extra copies, near-twin of the same size)
    ("Videos/holiday.mkv", 200, 1, False),
    ("Videos/concert.mp4", 100, 2, False),
    ("Downloads/installer.iso", 80, 0, False),
    ("Videos/raw/take1.mov", 48, 0, True),
    ("Music/album.flac", 30, 0, False),
    ("Photos/panorama.tif", 25, 0, False),
    ("Projects/assets.pak", 20, 0, False),
    ("Backup/.snapshot.img", 16, 1, False),
]
TOPS = ["Documents", "Photos", "Music", "Projects", "Downloads", "Backup", "Videos", "Archive", ".config",
        "Games"]
EXTS = [".jpg", ".txt", ".dat", ".mp3", ".pdf", ".doc", ".png", ".json", ""]
CHUNK = 4 << 20


def make(root, made):
    rng = random.Random(SEED)
    folders = []
    for t in TOPS:
        folders.append(t)
        for i in range(12):
            sub = "%s/%s%02d" % (t, ".thumbs" if i == 11 else "part ", i)
            folders.append(sub)
            for j in range(16):
                folders.append("%s/set%02d" % (sub, j))
    folders += ["Videos/raw", "Backup/old"]
    for f in folders:
        os.makedirs(os.path.join(root, f), exist_ok=True)
    used = set()
    names = []  # (relative path, the generator's own number for its file)
    contents = {}  # the number of a file -> (size, digest of its bytes)
    serial = [0]

    def fresh_name(folder, base=None):
        while True:
            if base is None:
                serial[0] += 1
                stem = ("." if rng.random() < 0.03 else "") + rng.choice(["img", "doc", "track", "note", "data",
                                                                           "file", "scan", "café"])
                name = "%s%06d%s" % (stem, serial[0], rng.choice(EXTS))
            else:
                name = base
            path = folder + "/" + name
            if path not in used:
                used.add(path)
                return path
            base = None

    def size_of():
        return max(1, min(4 << 20, int(rng.lognormvariate(7.6, 1.6))))

    def write(path, data, inode):
        with open(os.path.join(root, path), "wb") as out:
            out.write(data)
        digest = hashlib.blake2b(data, digest_size=16).digest()
        contents[inode] = (len(data), digest)
        names.append((path, inode))

    inode = [0]

    def new_file(path, data):
        inode[0] += 1
        write(path, data, inode[0])
        return inode[0]

    def copy_name(orig):
        folder = rng.choice(folders)
        while folder == os.path.dirname(orig):
            folder = rng.choice(folders)
        base = os.path.basename(orig)
        r = rng.random()
        if r < 0.55:
            return fresh_name(folder, base)
        if r < 0.7:
            return fresh_name(folder, "copy of " + base)
        if r < 0.8:
            stem, ext = os.path.splitext(base)
            return fresh_name(folder, "%s (1)%s" % (stem, ext))
        return fresh_name(folder)

    def link(orig, number, path):
        os.link(os.path.join(root, orig), os.path.join(root, path))
        names.append((path, number))

    in_groups = 0
    # Large media-like files, written in chunks; a copy is the same bytes again.
    for name, mb, copies, twin in MEDIA:
        size = mb << 20
        seed = rng.getrandbits(64)
        variants = [None] + [None] * copies + (["twin"] if twin else [])
        paths = [name] + [copy_name(name) for _ in range(copies)]
        if twin:
            paths.append(fresh_name(os.path.dirname(name), "take2.mov"))
        used.add(name)
        for path, variant in zip(paths, variants):
            g = random.Random(seed)
            h = hashlib.blake2b(digest_size=16)
            with open(os.path.join(root, path), "wb") as out:
                done = 0
                while done < size:
                    data = bytearray(g.randbytes(min(CHUNK, size - done)))
                    # The middle of the size falls on a chunk's start.
                    if variant == "twin" and done == size // 2:
                        data[:16] = b"a different take"
                    out.write(data)
                    h.update(data)
                    done += len(data)
            inode[0] += 1
            contents[inode[0]] = (size, h.digest())
            names.append((path, inode[0]))
        in_groups += copies + 1 if copies else 0

    # Near-twins: one size, the same first and last blocks, a middle of their own;
    # one set in five has an exact copy of one of them too.
    for _ in range(400):
        size = int(2 ** rng.uniform(14, 20))
        base = rng.randbytes(size)
        folder = rng.choice(folders)
        first = None
        for k in range(rng.randint(2, 4)):
            data = bytearray(base)
            data[size // 2 - 8:size // 2 + 8] = rng.randbytes(16)
            path = fresh_name(rng.choice(folders) if k else folder)
            new_file(path, bytes(data))
            first = first or (path, bytes(data))
        if rng.random() < 0.2:
            new_file(copy_name(first[0]), first[1])
            in_groups += 2

    # Hard links: a file of 2-3 names; one in three has a separate copy too.
    for _ in range(1500):
        data = rng.randbytes(size_of())
        orig = fresh_name(rng.choice(folders))
        number = new_file(orig, data)
        for _ in range(rng.randint(1, 2)):
            link(orig, number, copy_name(orig))
        if rng.random() < 1 / 3:
            new_file(copy_name(orig), data)
            in_groups += 2

    # Empty files, never in a group; some share a name across folders.
    for i in range(2000):
        new_file(fresh_name(rng.choice(folders), "empty%03d.log" % (i % 300) if i % 2 else None), b"")

    # Duplicate groups of 2-5 copies in different folders, until about 15 % of the
    # files are in a group.
    while in_groups < FILES * 15 // 100:
        data = rng.randbytes(size_of())
        orig = fresh_name(rng.choice(folders))
        new_file(orig, data)
        copies = rng.randint(1, 4)
        for _ in range(copies):
            new_file(copy_name(orig), data)
        in_groups += copies + 1

    # The rest: files of their own (some of one size by chance, a few identical by chance).
    while len(names) < FILES:
        new_file(fresh_name(rng.choice(folders)), rng.randbytes(size_of()))

    # Links that no tool is to follow: to files in groups, and to folders.
    links = 0
    for path, _ in rng.sample(names, 300):
        at = fresh_name(rng.choice(folders))
        os.symlink(os.path.relpath(os.path.join(root, path), os.path.dirname(os.path.join(root, at))),
                   os.path.join(root, at))
        links += 1
    for folder in rng.sample(folders, 10):
        at = fresh_name(rng.choice(folders))
        os.symlink(os.path.join(root, folder), os.path.join(root, at))
        links += 1

    first_name, counts = {}, {}
    for path, i in names:
        counts[i] = counts.get(i, 0) + 1
        if i not in first_name or path.encode() < first_name[i].encode():
            first_name[i] = path
    by_content = {}
    for i, (size, digest) in contents.items():
        if size > 0:
            by_content.setdefault((size, digest), []).append(first_name[i])
    groups = [(size, sorted(g, key=str.encode)) for (size, _), g in by_content.items() if len(g) > 1]
    truth = {
        "seed": SEED,
        "files": len(names),
        "bytes": sum(s for s, _ in contents.values()),
        "hardLinked": sum(1 for c in counts.values() if c > 1),
        "empty": sum(1 for s, _ in contents.values() if s == 0),
        "symlinks": links,
        "inGroups": sum(len(g) for _, g in groups),
        "wasted": sum(size * (len(g) - 1) for size, g in groups),
        "groups": sorted(g for _, g in groups),
    }
    with open(made, "w") as f:
        json.dump(truth, f)


def walk(root):
    """Every regular file under root, links not followed: (path, identity, size)."""
    out = []
    stack = [root]
    while stack:
        with os.scandir(stack.pop()) as it:
            for e in it:
                if e.is_dir(follow_symlinks=False):
                    stack.append(e.path)
                elif e.is_file(follow_symlinks=False):
                    st = e.stat(follow_symlinks=False)
                    out.append((e.path, (st.st_dev, st.st_ino), st.st_size))
    return out


def ends(path, size, block):
    with open(path, "rb") as f:
        if size <= 2 * block:
            return f.read()
        head = f.read(block)
        f.seek(size - block)
        return head + f.read(block)


def floor(root, made, block, out):
    """The reads no finder can skip: the first and last block of every file whose
    size another file shares, and the whole of those whose blocks match another's."""
    files = walk(root)
    truth = json.load(open(made))
    if len(files) != truth["files"]:
        sys.exit("%s holds %d files, not the %d it was made with" % (root, len(files), truth["files"]))
    first = {}
    for path, ident, size in files:
        if ident not in first or path.encode() < first[ident][0].encode():
            first[ident] = (path, size)
    by_size = {}
    for path, size in first.values():
        if size > 0:
            by_size.setdefault(size, []).append(path)
    plan = []
    for size, paths in by_size.items():
        if len(paths) < 2:
            continue
        keys = {}
        for path in paths:
            keys.setdefault(ends(path, size, block), []).append(path)
        for same in keys.values():
            for path in same:
                plan.append((path, "f" if len(same) > 1 else "e", size))
    plan.sort(key=lambda p: p[0].encode())
    whole = sum(s for _, m, s in plan if m == "f")
    part = sum(min(s, 2 * block) for _, m, s in plan if m == "e")
    with open(out, "w") as f:
        for path, mode, size in plan:
            f.write("%s %d %s\n" % (mode, size, path))
    print("%d %d %d %d" % (sum(1 for _, m, _ in plan if m == "e"), part, sum(1 for _, m, _ in plan if m == "f"),
                           whole))


def parse(kind, output):
    """A tool's groups, as lists of paths."""
    raw = open(output, "rb").read().decode("utf-8", "surrogateescape")
    if kind == "veskari":
        return [[f["path"] for f in g["files"]] for g in json.loads(raw)["groups"] or []]
    if kind == "rdfind":
        groups = {}
        for line in raw.splitlines():
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split(" ", 7)
            groups.setdefault(abs(int(fields[1])), []).append(fields[7])
        return [g for g in groups.values() if len(g) > 1]
    # One path a line, a blank line between groups (jdupes, fdupes, rmlint's fdupes output).
    groups, group = [], []
    for line in raw.split("\n"):
        if line:
            group.append(line)
        elif group:
            groups.append(group)
            group = []
    return groups + ([group] if group else [])


def compare(root, made, kind, output, counts):
    """Prints how a tool's groups differ from the truth, and writes to COUNTS its
    false groups and its other differences."""
    truth = json.load(open(made))

    def ident(path):
        try:
            st = os.lstat(os.path.join(root, path))
        except OSError:
            return "no such file", path  # in no group of the truth, so false
        return st.st_dev, st.st_ino

    truth_of, first = {}, {}
    for t, group in enumerate(truth["groups"]):
        for p in group:
            truth_of[ident(p)] = t
            first[ident(p)] = os.path.join(root, p)
    groups = parse(kind, output)
    touched = {}  # truth group -> the tool groups that hold any of its files
    false = merged = alone = twice = later = 0
    clean = set()  # tool groups of one truth group each, every file named once
    for n, g in enumerate(groups):
        ids = [ident(p) for p in g]
        distinct = set(ids)
        listed = {os.path.join(root, p) for p in g}
        later += any(i in first and first[i] not in listed for i in distinct)
        classes = {truth_of.get(i) for i in distinct}
        named_twice = len(distinct) < len(ids)
        twice += named_twice
        if len(distinct) < 2:
            false += 1
            alone += 1
            continue
        if None in classes or len(classes) > 1:
            false += 1
            merged += len(classes - {None}) > 1
        elif not named_twice:
            clean.add(n)
        for i in distinct:
            if i in truth_of:
                touched.setdefault(truth_of[i], {}).setdefault(n, set()).add(i)
    missing = split = short = exact = 0
    for t, group in enumerate(truth["groups"]):
        found = touched.get(t, {})
        have = set().union(*found.values())
        whole = have == {ident(p) for p in group}
        missing += not found
        split += len(found) > 1
        short += bool(found) and not whole
        exact += len(found) == 1 and whole and next(iter(found)) in clean
    print("%d groups (the truth: %d): %d as the truth; %d missing, %d short of a file, %d split; %d false "
          "(%d merge groups, %d are one file's names alone); %d name a file twice; %d name a file of several "
          "names by another than its first" % (len(groups), len(truth["groups"]), exact, missing, short, split, false,
                                               merged, alone, twice, later))
    with open(counts, "w") as f:
        f.write("%d %d\n" % (false, missing + short + split + twice))


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "make":
        make(*args)
    elif cmd == "floor":
        floor(args[0], args[1], int(args[2]), args[3])
    elif cmd == "compare":
        compare(*args)
    else:
        sys.exit(__doc__)
