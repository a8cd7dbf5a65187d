# Snapshots: a folder snapshotted, then changed (a file added deep inside one
# folder, a folder removed, the rest untouched) and compared by later
# processes, with the folder as it is now and with a second snapshot; a
# missing id, two snapshots of two folders and a damaged file each refused
# with its reason. Every answer is held to schema/snapshots.json.
snap_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
snap=$scratch/snap
mkdir -p "$snap/a/b/c" "$snap/gone/x" "$snap/same" "$scratch/snap-other"
printf 12345 >"$snap/a/b/c/keep.bin"
printf 1234567 >"$snap/gone/x/y.bin"
printf 123 >"$snap/same/z.bin"
printf 1 >"$scratch/snap-other/o.bin"
# A folder as the build's system writes it, and as a JSON string.
if [[ $cmd == wine* ]]; then
  snap_path() { printf 'Z:%s' "${1//\//\\}"; }
else
  snap_path() { printf '%s' "$1"; }
fi
snap_arg() { python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$(snap_path "$1")"; }

# snap_schema OPERATION: "ok" when $out is an answer of OPERATION by its schema, else what is wrong.
snap_schema() {
  printf '%s' "$out" >"$scratch/snap-answer.json"
  node --input-type=module - "$snap_root" "$1" "$scratch/snap-answer.json" <<'EOF' 2>&1
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
const [root, op, file] = process.argv.slice(2);
const { answerProblems } = await import(pathToFileURL(path.join(root, 'tests', 'page', 'support', 'schema.mjs')).href);
const problems = answerProblems(op, JSON.parse(fs.readFileSync(file, 'utf8')));
console.log(problems.length ? problems.join('; ') : 'ok');
EOF
}

# snap_changes: the comparison in $out as "totalChange; path before after change kind, ...", paths below $snap.
snap_changes() {
  python3 -c '
import json, sys
c, top = json.loads(sys.argv[1]), sys.argv[2]
rows = []
for ch in c["changes"] or []:
    p = ch["path"]
    rel = p[len(top) + 1:].replace("\\", "/") if p.startswith(top) else "outside:" + p
    rows.append("%s %d %d %d %s" % (rel, ch["before"], ch["after"], ch["change"], ch["kind"]))
print("%d; %s" % (c["totalChange"], ", ".join(rows)))
' "$out" "$(snap_path "$snap")" 2>&1
}
snap_want="4; a 5 16 11 grew, a/b 5 16 11 grew, a/b/c 5 16 11 grew, gone 7 0 -7 gone, gone/x 7 0 -7 gone"

run TakeSnapshot "$(snap_arg "$snap")"
snap_first=$(python3 -c 'import json, sys; a = json.loads(sys.argv[1]); print(a["id"], a["path"] == sys.argv[2], a["total"], a["files"])' \
  "$out" "$(snap_path "$snap")" 2>&1)
check=$(snap_schema TakeSnapshot)
read -r snap_id snap_rest <<<"$snap_first"
[[ $rc == 0 && -n $snap_id && $snap_rest == "True 15 3" && $check == ok ]] \
  && ok "TakeSnapshot of a folder answers its id, path, total and files" \
  || bad "TakeSnapshot: rc=$rc got=$snap_first check=$check out=$out err=$err"

printf 12345678901 >"$snap/a/b/c/new.bin"
rm -rf "$snap/gone"

run CompareSnapshots "\"$snap_id\""
got=$(snap_changes) check=$(snap_schema CompareSnapshots)
[[ $rc == 0 && $got == "$snap_want" && $check == ok && $out == *'"toId":""'* ]] \
  && ok "CompareSnapshots with the folder as it is now: exactly the folders that changed" \
  || bad "CompareSnapshots now: rc=$rc got=$got check=$check out=$out err=$err"

run TakeSnapshot "$(snap_arg "$snap")"
snap_second=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["id"])' "$out" 2>&1)
run CompareSnapshots "\"$snap_second\"" "\"$snap_id\""
got=$(snap_changes) check=$(snap_schema CompareSnapshots)
[[ $rc == 0 && $got == "$snap_want" && $check == ok && $out == *"\"fromId\":\"$snap_id\",\"toId\":\"$snap_second\""* ]] \
  && ok "CompareSnapshots of two snapshots, the older first whichever is named first" \
  || bad "CompareSnapshots two: rc=$rc got=$got check=$check out=$out err=$err"

run TakeSnapshot "$(snap_arg "$scratch/snap-other")"
snap_other=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["id"])' "$out" 2>&1)
run CompareSnapshots "\"$snap_id\"" "\"$snap_other\""
want="those snapshots are of two folders, $(snap_path "$snap") and $(snap_path "$scratch/snap-other")"
[[ $rc == 1 && $err == "$want" && -z $out ]] && ok "CompareSnapshots of two folders refused" ||
  bad "CompareSnapshots of two folders: rc=$rc err=$err want=$want"

for call in "CompareSnapshots|\"1-dead\"|there is no snapshot with that id" \
  "DeleteSnapshot|\"1-dead\"|there is no snapshot with that id" \
  "CompareSnapshots|\"../../state\"|that is not a snapshot id" \
  "DeleteSnapshot|\"..\\\\$snap_id\"|that is not a snapshot id"; do
  IFS='|' read -r op arg want <<<"$call"
  run "$op" "$arg"
  [[ $rc == 1 && $err == "$want" && -z $out ]] && ok "$op $arg refused: $want" || bad "$op $arg: rc=$rc err=$err out=$out"
done

# A damaged copy beside the good files: refused by name, listed with its reason.
snap_dir=$(settings)/snapshots
head -c -3 "$snap_dir/$snap_second.snap" >"$snap_dir/9-bad.snap"
run CompareSnapshots '"9-bad"'
[[ $rc == 1 && $err == "snapshot 9-bad cannot be read: it is damaged (its checksum does not match)" ]] \
  && ok "CompareSnapshots of a damaged file says why" || bad "CompareSnapshots damaged: rc=$rc err=$err out=$out"
run ListSnapshots
got=$(python3 -c '
import json, sys
a = json.loads(sys.argv[1])
print([s.get("error", "-") for s in a if s["id"] == "9-bad"], sum("error" not in s for s in a))
' "$out" 2>&1)
check=$(snap_schema ListSnapshots)
[[ $rc == 0 && $check == ok && $got == "['it is damaged (its checksum does not match)'] 3" ]] \
  && ok "ListSnapshots lists the damaged file with its reason beside the good ones" \
  || bad "ListSnapshots: rc=$rc got=$got check=$check out=$out err=$err"

run DeleteSnapshot "\"$snap_id\""
check=$(snap_schema DeleteSnapshot)
[[ $rc == 0 && $out == null && $check == ok && ! -e $snap_dir/$snap_id.snap ]] && ok "DeleteSnapshot removes its file" ||
  bad "DeleteSnapshot: rc=$rc out=$out check=$check err=$err"
