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

# Storage: a small tree analysed and searched; paths as the build's system writes them.
mkdir -p "$scratch/tree/sub"
printf 12345 >"$scratch/tree/sub/a.bin"
printf 12 >"$scratch/tree/b.txt"
# (JSON-escaped: a Windows path's backslashes are doubled.)
if [[ $cmd == wine* ]]; then
  tree="Z:${scratch//\//\\\\}\\\\tree" sep='\\'
else
  tree="$scratch/tree" sep=/
fi
run AnalyzeFolder "\"$tree\""
expected="{\"path\":\"$tree\",\"total\":7,\"entries\":[{\"name\":\"sub\",\"path\":\"$tree${sep}sub\",\"size\":5,\"files\":1,\"isDir\":true,\"hint\":\"\"},{\"name\":\"b.txt\",\"path\":\"$tree${sep}b.txt\",\"size\":2,\"files\":1,\"isDir\":false,\"hint\":\"\"}],\"partial\":false,\"skipped\":0}"
[[ $rc == 0 && $out == "$expected" ]] && ok "AnalyzeFolder of a small tree" || bad "AnalyzeFolder: rc=$rc out=$out err=$err"
run LargestFiles "\"$tree\""
[[ $rc == 0 && $out == "{\"files\":[{\"name\":\"a.bin\",\"path\":\"$tree${sep}sub${sep}a.bin\",\"size\":5,\"files\":1,\"isDir\":false,\"hint\":\"\"},{\"name\":\"b.txt\",\"path\":\"$tree${sep}b.txt\",\"size\":2,\"files\":1,\"isDir\":false,\"hint\":\"\"}],\"partial\":false}" ]] \
  && ok "LargestFiles of a small tree" || bad "LargestFiles: rc=$rc out=$out err=$err"
run LargestFiles "\"$tree${sep}sub${sep}a.bin\""
[[ $rc == 1 && $err == "that folder isn't available" ]] && ok "LargestFiles of a file refused" || bad "LargestFiles of a file: rc=$rc err=$err"
run AnalyzeFolder '"relative/folder"'
[[ $rc == 1 && $err == "choose a full folder path" && -z $out ]] && ok "AnalyzeFolder of a relative path refused" || bad "AnalyzeFolder relative: rc=$rc out=$out err=$err"

echo "cli: $passed passed, $failed failed"
((failed == 0))
