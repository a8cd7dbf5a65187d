#!/usr/bin/env bash
# Command-line checks of `veskari call`, for either build:
#   tests/cli.sh build/host/veskari
#   tests/cli.sh "wine build/win/veskari.exe"      (WINEPREFIX set to a fresh prefix)
# Ends with "cli: N passed, N failed".
set -u
cmd=$1
passed=0
failed=0
ok() { passed=$((passed + 1)); echo "  ok: $1"; }
bad() { failed=$((failed + 1)); echo "  FAILED: $1"; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [[ $cmd == wine* ]]; then
  settings() { ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/veskari 2>/dev/null | head -n1; }
  rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/veskari
else
  export XDG_CONFIG_HOME=$scratch/config
  mkdir -p "$XDG_CONFIG_HOME"
  settings() { echo "$XDG_CONFIG_HOME/veskari"; }
fi

# run ARGS...: sets out, err and rc.
run() {
  $cmd call "$@" >"$scratch/out" 2>"$scratch/err"
  rc=$?
  out=$(tr -d '\r' <"$scratch/out")
  err=$(tr -d '\r' <"$scratch/err" | grep -v -e '^it looks like wine32' -e '^multiarch needs' -e '^execute "dpkg' -e '^apt-get install wine32')
}

run GetPrefs
[[ $rc == 0 && $out == '{"welcomed":false,"reminderDays":14,"daysSinceTidy":-1}' ]] && ok "GetPrefs on a fresh folder" || bad "GetPrefs on a fresh folder: rc=$rc out=$out err=$err"

run SetReminderDays 366
[[ $rc == 1 && $err == 'reminder must be between 0 and 365 days' && -z $out ]] && ok "SetReminderDays 366 refused" || bad "SetReminderDays 366: rc=$rc out=$out err=$err"
[[ ! -e $(settings)/state.json ]] && ok "a refused change writes nothing" || bad "state.json written after a refused change"

run SetReminderDays 30
expected=$'{\n  "lastTidy": "0001-01-01T00:00:00Z",\n  "reminderDays": 30,\n  "welcomed": false\n}'
file=$(settings)/state.json
[[ $rc == 0 && -f $file && $(cat "$file") == "$expected" && $(tail -c1 "$file" | od -An -c | tr -d ' ') == '}' ]] \
  && ok "state.json after SetReminderDays 30" || bad "state.json after SetReminderDays 30: rc=$rc err=$err file=$(cat "$file" 2>/dev/null)"
[[ ! -e $file.tmp ]] && ok "no .tmp left behind" || bad ".tmp left behind"

run MarkWelcomed
run GetPrefs
[[ $out == '{"welcomed":true,"reminderDays":30,"daysSinceTidy":-1}' ]] && ok "preferences persist between runs" || bad "GetPrefs after changes: $out"

# Usage errors exit 2 with a message; nothing runs.
for args in "NoSuchOperation" "SetReminderDays" "SetReminderDays abc" 'SetReminderDays "30"' "SetReminderDays 1.5" "GetPrefs 1"; do
  # shellcheck disable=SC2086
  run $args
  [[ $rc == 2 && -n $err ]] && ok "usage error: $args" || bad "usage error: $args gave rc=$rc err=$err"
done
run NoSuchOperation
[[ $err == 'unknown operation "NoSuchOperation"'* ]] && ok "unknown operation named" || bad "unknown operation message: $err"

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

if [[ $cmd == wine* ]]; then
  run ScanCleanup
  [[ $rc == 0 ]] && check_reports "$out" "" && ok "ScanCleanup lists eleven reports" || bad "ScanCleanup: rc=$rc out=$out err=$err"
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

echo "cli: $passed passed, $failed failed"
((failed == 0))
