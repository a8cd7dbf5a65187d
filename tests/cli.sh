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

# An auth.json holding only a client identifier switches sign-in on.
mkdir -p "$(settings)"
printf '{"clientId":"cli-client"}' >"$(settings)/auth.json"
run AuthStatus
[[ $rc == 0 && $out == '{"configured":true,"user":null,"configPath":'*'auth.json"}' ]] \
  && ok "AuthStatus with only a clientId" || bad "AuthStatus with only a clientId: rc=$rc out=$out err=$err"
run ListStartup
[[ $rc == 1 && $err == 'sign in required' && -z $out ]] && ok "a gated operation refused" || bad "ListStartup: rc=$rc out=$out err=$err"
run GetPrefs
[[ $rc == 0 ]] && ok "an open operation still answers" || bad "GetPrefs with sign-in on: rc=$rc err=$err"
rm -f "$(settings)/auth.json"

# --no-window prints the launch URL and serves the page's calls.
$cmd --no-window >"$scratch/serve" 2>/dev/null &
server=$!
url=""
for _ in $(seq 1 100); do
  url=$(head -n1 "$scratch/serve" | tr -d '\r')
  [[ -n $url ]] && break
  sleep 0.1
done
if [[ $url =~ ^http://127\.0\.0\.1:([0-9]+)/launch\?token=[0-9a-f]{64}$ ]]; then
  ok "--no-window prints the launch URL"
  origin="http://127.0.0.1:${BASH_REMATCH[1]}"
  refused=$(curl -s -o /dev/null -w '%{http_code}' -X POST -d '[]' "$origin/api/GetPrefs")
  [[ $refused == 403 ]] && ok "no cookie, no call" || bad "call without the cookie answered $refused"
  curl -s -o /dev/null -c "$scratch/jar" "$url"
  answer=$(curl -s -b "$scratch/jar" -X POST -d '[]' "$origin/api/GetPrefs")
  [[ $answer == '{"welcomed":true,"reminderDays":30,"daysSinceTidy":-1}' ]] \
    && ok "the launch cookie opens the API" || bad "GetPrefs through the bridge: $answer"
else
  bad "--no-window printed: $url"
fi
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null

echo "cli: $passed passed, $failed failed"
((failed == 0))
