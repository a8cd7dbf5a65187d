# Cleanup: eleven reports with their names and descriptions, largest first.
check_reports() {
  python3 - "$1" "$2" <<'PY'
import json, sys
reports = json.loads(sys.argv[1])
expect = [
    ("user-temp", "Your temp files", "Leftovers from installers and apps in %TEMP%. Files from the last 24 hours are kept."),
    ("windows-temp", "Windows temp files", "System-wide temp folder. Files from the last 24 hours are kept."),
    ("wu-cache", "Windows Update downloads", "Update packages that are already installed. Windows re-downloads anything it still needs."),
    ("chrome-cache", "Chrome cache", "Cached web content for all Chrome profiles. Close Chrome first for best results."),
    ("edge-cache", "Edge cache", "Cached web content for all Edge profiles. Close Edge first for best results."),
    ("firefox-cache", "Firefox cache", "Cached web content for all Firefox profiles."),
    ("shader-cache", "Graphics shader caches", "Compiled shaders saved by DirectX, NVIDIA and AMD drivers. They rebuild on demand, so a game may stutter briefly the first time you run it afterwards."),
    ("error-reports", "Windows error reports", "Crash and error reports Windows keeps for sending to Microsoft. Safe to remove."),
    ("delivery-optimization", "Delivery Optimization cache", "Update files Windows keeps to share with other PCs. Windows downloads them again if it needs them."),
    ("crash-dumps", "Crash dumps", "Memory dumps written when apps crash. Only useful for debugging those crashes."),
    ("recycle-bin", "Recycle Bin", "Empties the Recycle Bin on all drives. This cannot be undone."),
]
assert len(reports) == 11, len(reports)
assert sorted((r["id"], r["name"], r["description"]) for r in reports) == sorted(expect)
sizes = [r["bytes"] for r in reports]
assert sizes == sorted(sizes, reverse=True), sizes
for r in reports:
    assert list(r)[:7] == ["id", "name", "description", "requiresAdmin", "available", "bytes", "files"], list(r)
# Equal sizes keep catalogue order.
order = [e[0] for e in expect]
for a, b in zip(reports, reports[1:]):
    if a["bytes"] == b["bytes"]:
        assert order.index(a["id"]) < order.index(b["id"]), (a["id"], b["id"])
if sys.argv[2]:
    first = reports[0]
    assert (first["id"], first["bytes"], first["files"]) == ("user-temp", 407, 3), first
PY
}

# A preview names one target, so an unknown one is an error, with the options left off.
run PreviewCleanup '"no-such-target"'
[[ $rc == 1 && $err == *'unknown cleanup target "no-such-target"'* ]] && ok "PreviewCleanup of an unknown id is refused" \
  || bad "PreviewCleanup unknown: rc=$rc out=$out err=$err"

if [[ $cmd == wine* ]]; then
  run ScanCleanup
  [[ $rc == 0 ]] && check_reports "$out" "" && ok "ScanCleanup lists eleven reports" || bad "ScanCleanup: rc=$rc out=$out err=$err"
  run PreviewCleanup '"user-temp"' '{"limit":1}'
  [[ $rc == 0 && $out == '{"id":"user-temp",'* ]] && ok "PreviewCleanup user-temp answers" \
    || bad "PreviewCleanup user-temp: rc=$rc out=$out err=$err"
else
  # A prepared temporary folder: what is older than a day and not kept goes.
  tree=$scratch/tmp
  mkdir -p "$tree/sub" "$tree/keep" "$scratch/data"
  put() { head -c "$2" /dev/zero >"$tree/$1"; touch -d "$3" "$tree/$1"; }
  put old.log 100 '25 hours ago'
  put new.log 50 '23 hours ago'
  put '~$Report.docx' 30 '3 days ago'
  put Letter.ASD 40 '3 days ago'
  put notes.wbk 20 '3 days ago'
  put notes.wbk.tmp 7 '3 days ago'
  put sub/old.bin 300 '3 days ago'
  put keep/notes.wbk 5 '3 days ago'
  touch -d '3 days ago' "$tree/sub" "$tree/keep" "$tree"
  (
    export TMPDIR=$tree XDG_DATA_HOME=$scratch/data
    unset LOCALAPPDATA SystemRoot ProgramData
    run ScanCleanup
    [[ $rc == 0 ]] && check_reports "$out" yes && ok "ScanCleanup lists eleven reports, user-temp first" \
      || bad "ScanCleanup: rc=$rc out=$out err=$err"
    run PreviewCleanup '"user-temp"'
    [[ $rc == 0 ]] && python3 - "$out" "$tree" <<'PY' && ok "PreviewCleanup lists what the clean then deletes" || bad "PreviewCleanup: rc=$rc out=$out err=$err"
import json, sys
p, tree = json.loads(sys.argv[1]), sys.argv[2]
assert (p["totalFiles"], p["totalBytes"], p["keptFiles"]) == (3, 407, 0), p
assert [(f["path"], f["bytes"], f["kept"]) for f in p["files"]] == [
    (tree + "/sub/old.bin", 300, False), (tree + "/old.log", 100, False), (tree + "/notes.wbk.tmp", 7, False)], p["files"]
PY
    run RunCleanup '["user-temp"]'
    [[ $rc == 0 && $out == '[{"id":"user-temp","freedBytes":407,"deleted":3,"skipped":0}]' ]] \
      && ok "RunCleanup user-temp" || bad "RunCleanup user-temp: rc=$rc out=$out err=$err"
    left=$(cd "$tree" && find . -mindepth 1 | sort | tr '\n' ' ')
    [[ $left == './Letter.ASD ./keep ./keep/notes.wbk ./new.log ./notes.wbk ./~$Report.docx ' ]] \
      && ok "only old files that are not kept are gone" || bad "left after RunCleanup: $left"
    [[ -d $tree ]] && ok "the temporary folder itself stays" || bad "the temporary folder was removed"
    tidy=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["lastTidy"])' "$(settings)/state.json" 2>/dev/null)
    [[ -n $tidy && $tidy != 0001-01-01T00:00:00Z ]] && ok "state.json carries the tidy-up time" \
      || bad "lastTidy after RunCleanup: $tidy"
    run RunCleanup '["no-such-target"]'
    [[ $rc == 0 && $out == null ]] && ok "RunCleanup of an unknown id answers null" || bad "RunCleanup unknown: rc=$rc out=$out"
    echo "$passed $failed" >"$scratch/counts"
  )
  read -r passed failed <"$scratch/counts"
fi
