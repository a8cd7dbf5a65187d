#!/usr/bin/env bash
# Command-line checks of `veskari call` and the other commands, for either build:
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

# run_command COMMAND ARGS...: `veskari COMMAND ARGS...`; sets out, err and rc.
run_command() {
  $cmd "$@" >"$scratch/out" 2>"$scratch/err"
  rc=$?
  out=$(tr -d '\r' <"$scratch/out")
  # Wine's own notes: no 32-bit Wine, and no volume label for Z: (asked when a
  # storage call checks whether a drive's file table can serve it).
  err=$(tr -d '\r' <"$scratch/err" | grep -v -e '^it looks like wine32' -e '^multiarch needs' -e '^execute "dpkg' -e '^apt-get install wine32' \
    -e '^wine: Read access denied for device')
}
# run ARGS...: `veskari call ARGS...`.
run() { run_command call "$@"; }

# Each file in tests/cli.d checks one area with run, ok and bad.
for part in "$(dirname "$0")"/cli.d/*.sh; do
  # shellcheck disable=SC1090
  source "$part"
done

echo "cli: $passed passed, $failed failed"
((failed == 0))
