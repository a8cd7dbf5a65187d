# `veskari export-ncdu`: a tree with a file of three names, a sparse file, a
# link, odd names and a folder that cannot be read, exported; ncdu and gdu
# read the export back with the totals AnalyzeFolder gives; standard output
# and FILE hold the same; a relative folder, wrong calls and a missing folder.
nc=$scratch/export-ncdu
nc_tree=$nc/tree
mkdir -p "$nc_tree/a" "$nc_tree/b" "$nc_tree/c" "$nc_tree/locked/inner" "$nc_tree/empty"
head -c 300000 /dev/zero | tr '\0' 'v' >"$nc_tree/b/big.bin"
ln "$nc_tree/b/big.bin" "$nc_tree/a/name2.bin"
ln "$nc_tree/b/big.bin" "$nc_tree/c/name3.bin"
truncate -s 20M "$nc_tree/c/sparse.img"
printf 'small' >"$nc_tree/a/small.txt"
printf 'odd' >"$nc_tree/a/ünï 日本 [x], {y}; 'z' #1.txt"
printf 'q' >"$nc_tree/locked/inner/unseen.txt"
ln -s ../b "$nc_tree/a/to-b"
# Names Windows cannot hold: quotes, a backslash, control characters.
[[ $cmd == wine* ]] || printf 'odd' >"$nc_tree/c/$(printf 'say "hi"\\ tab\there\001')"
chmod 000 "$nc_tree/locked"

if [[ $cmd == wine* ]]; then
  nc_path() { local p=${1//\//\\}; echo "Z:$p"; }
else
  nc_path() { echo "$1"; }
fi
nc_json_path() { python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$(nc_path "$1")"; }

# Root reads any folder; without the capabilities that let it, the mode bites
# as it does for anyone else.
nc_drop=""
nc_bites=yes
if [[ $(id -u) == 0 ]]; then
  if setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-all true 2>/dev/null; then
    nc_drop="setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-all"
  else
    nc_bites=no
  fi
fi
# nc_run COMMAND ARGS...: run_command as nc_drop runs it.
nc_run() {
  local saved=$cmd
  cmd="$nc_drop $cmd"
  run_command "$@"
  cmd=$saved
}

nc_run call AnalyzeFolder "$(nc_json_path "$nc_tree")"
nc_analysis=$out
nc_want=$(python3 -c 'import json,sys; a=json.loads(sys.argv[1]); print(a["total"], a["allocated"], a["skipped"])' "$nc_analysis" 2>&1)
[[ $rc == 0 ]] || bad "export-ncdu: AnalyzeFolder of the tree: rc=$rc err=$err"

nc_run export-ncdu "$(nc_path "$nc_tree")" "$(nc_path "$nc/out.json")"
[[ $rc == 0 && -z $out && -z $err && -s $nc/out.json && ! -e $nc/out.json.tmp ]] \
  && ok "export-ncdu writes FILE, and nothing else" || bad "export-ncdu FILE: rc=$rc out=${out:0:200} err=$err"
nc_run export-ncdu "$(nc_path "$nc_tree")"
cp "$scratch/out" "$nc/stdout.json"
nc_header='^\[1,2,\{"progname":"veskari","progver":"[^"]+","timestamp":[0-9]+\},$'
[[ $rc == 0 && -z $err && $(head -n1 "$nc/out.json") =~ $nc_header && $(head -n1 "$nc/stdout.json") =~ $nc_header ]] &&
  cmp -s <(tail -n +2 "$nc/out.json") <(tail -n +2 "$nc/stdout.json") \
  && ok "export-ncdu: standard output holds what FILE holds, byte for byte past the stamped first line" \
  || bad "export-ncdu to standard output: rc=$rc err=$err $(diff <(tail -n +2 "$nc/out.json") <(tail -n +2 "$nc/stdout.json") | head -n 5)"
python3 -m json.tool "$nc/out.json" >/dev/null 2>"$nc/json.err" \
  && ok "export-ncdu: the export is valid JSON" || bad "export-ncdu JSON: $(head -c 300 "$nc/json.err")"

# The export's own sums, each file once by its number as ncdu and gdu count
# it, the folders, and what it says of the odd places.
nc_sums() {
  python3 - "$1" "$nc_tree" <<'EOF' 2>&1
import json, os, sys
doc = json.load(open(sys.argv[1], encoding="utf-8", errors="surrogateescape"))
seen, size, disk, dirs, names = set(), 0, 0, 0, {}
def walk(node, path):
    global size, disk, dirs
    if isinstance(node, list):
        dirs += 1
        names[path] = node[0]
        for child in node[1:]:
            walk(child, path + "/" + (child[0] if isinstance(child, list) else child)["name"])
        return
    names[path] = node
    if node.get("hlnkc"):
        if node["ino"] in seen: return
        seen.add(node["ino"])
    size += node.get("asize", 0)
    disk += node.get("dsize", 0)
walk(doc[3], "")
print(size, disk, dirs, end=" ")
tree = sys.argv[2]
listed = set(os.listdir(os.path.join(tree, "a"))) | {"c/" + n for n in os.listdir(os.path.join(tree, "c"))}
written = {p[3:] for p in names if p.startswith("/a/")} | {p[1:] for p in names if p.startswith("/c/")}
checks = {
    "names": listed == written,
    "locked": names.get("/locked") == {"name": "locked", "read_error": True},
    "link": names.get("/a/to-b") == {"name": "to-b", "notreg": True},
    "links": all(names[p].get("nlink") == 3 and names[p].get("hlnkc") for p in ("/a/name2.bin", "/b/big.bin", "/c/name3.bin")),
}
print(" ".join(k if good else "no-" + k for k, good in checks.items()))
EOF
}
read -r nc_size nc_disk nc_dirs nc_facts <<<"$(nc_sums "$nc/out.json")"
read -r nc_want_size nc_want_disk nc_want_skipped <<<"$nc_want"
if [[ $nc_bites == yes ]]; then
  [[ $nc_want_skipped == 1 && $nc_facts == "names locked link links" ]] \
    && ok "export-ncdu: the unreadable folder marked read_error, the link notreg, each name of the shared file hlnkc, the odd names as listed" \
    || bad "export-ncdu: $nc_facts (AnalyzeFolder skipped $nc_want_skipped)"
else
  echo "  skipped: the unreadable folder (root reads it, and setpriv cannot take that right away here)"
  [[ $nc_facts == "names "*" link links" ]] \
    && ok "export-ncdu: the link notreg, each name of the shared file hlnkc, the odd names as listed" \
    || bad "export-ncdu: $nc_facts"
fi
[[ $nc_size == "$nc_want_size" && $nc_disk == "$nc_want_disk" ]] \
  && ok "export-ncdu: asize and dsize, each file once, sum to AnalyzeFolder's total and allocated ($nc_want_size, $nc_want_disk)" \
  || bad "export-ncdu sums: $nc_size $nc_disk $nc_dirs, AnalyzeFolder: $nc_want"

# ncdu reads it and writes back the same tree; its sums are AnalyzeFolder's.
ncdu --ignore-config -f "$nc/out.json" -o "$nc/ncdu.json" 2>"$nc/ncdu.err"
nc_rc=$?
nc_same=$(python3 -c 'import json,sys; a,b=(json.load(open(f,encoding="utf-8",errors="surrogateescape")) for f in sys.argv[1:]); print(a[:2]==b[:2] and a[3]==b[3])' "$nc/out.json" "$nc/ncdu.json" 2>&1)
read -r nc_re_size nc_re_disk _ <<<"$(nc_sums "$nc/ncdu.json")"
[[ $nc_rc == 0 && $nc_same == True && $nc_re_size == "$nc_want_size" && $nc_re_disk == "$nc_want_disk" ]] \
  && ok "export-ncdu: ncdu -f reads every entry as written, with AnalyzeFolder's totals" \
  || bad "export-ncdu through ncdu: rc=$nc_rc same=$nc_same sums=$nc_re_size $nc_re_disk want=$nc_want_size $nc_want_disk err=$(head -c 300 "$nc/ncdu.err")"

# gdu gives every folder 4096 bytes of its own, whatever the file says, and
# counts a file of several names once.
nc_gdu() { gdu -n -p -c -s --no-prefix "$@" -f "$nc/out.json" 2>&1 | awk '{print $1}'; }
nc_gdu_disk=$(nc_gdu) nc_gdu_size=$(nc_gdu -a)
[[ $nc_gdu_disk == $((nc_want_disk + 4096 * nc_dirs)) && $nc_gdu_size == $((nc_want_size + 4096 * nc_dirs)) ]] \
  && ok "export-ncdu: gdu -f reads AnalyzeFolder's totals, and 4096 for each of the $nc_dirs folders" \
  || bad "export-ncdu through gdu: disk=$nc_gdu_disk size=$nc_gdu_size want=$nc_want_disk $nc_want_size + 4096 x $nc_dirs"

# A folder that cannot be listed exports nothing, and leaves no file.
if [[ $nc_bites == yes ]]; then
  nc_run export-ncdu "$(nc_path "$nc_tree/locked")" "$(nc_path "$nc/locked.json")"
  [[ $rc == 1 && $err == export-ncdu:* && ! -e $nc/locked.json && ! -e $nc/locked.json.tmp ]] \
    && ok "export-ncdu of a folder it cannot list fails and leaves no file" \
    || bad "export-ncdu of the locked folder: rc=$rc err=$err $(ls "$nc")"
fi
chmod 755 "$nc_tree/locked"

# A folder named from the current one is written by its full path, as ncdu writes it.
read -ra nc_words <<<"$cmd"
nc_words[-1]=$(realpath "${nc_words[-1]}")
(cd "$nc" && "${nc_words[@]}" export-ncdu tree >"$nc/relative.json" 2>"$nc/relative.err")
nc_root=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[3][0]["name"])' "$nc/relative.json" 2>&1)
[[ $nc_root == "$(nc_path "$nc_tree")" ]] \
  && ok "export-ncdu of a relative folder names the root by its full path" \
  || bad "export-ncdu of a relative folder: root $nc_root, err=$(head -c 300 "$nc/relative.err")"

run_command export-ncdu "$(nc_path "$nc/missing")" "$(nc_path "$nc/missing.json")"
[[ $rc == 1 && $err == "export-ncdu: \"$(nc_path "$nc/missing" | sed 's/\\/\\\\/g')\": that folder isn't available" && -z $out && ! -e $nc/missing.json ]] \
  && ok "export-ncdu of a missing folder: status 1 and the folder named" \
  || bad "export-ncdu of a missing folder: rc=$rc out=$out err=$err"
nc_calls=("no arguments|" "an unknown option|--apparent-size $(nc_path "$nc_tree")"
  "a third argument|$(nc_path "$nc_tree") $(nc_path "$nc/x.json") extra")
for nc_call in "${nc_calls[@]}"; do
  # shellcheck disable=SC2086
  run_command export-ncdu ${nc_call#*|}
  [[ $rc == 2 && $err == export-ncdu:*usage:* && -z $out ]] \
    && ok "export-ncdu with ${nc_call%%|*}: a usage error" || bad "export-ncdu ${nc_call#*|}: rc=$rc out=$out err=$err"
done
