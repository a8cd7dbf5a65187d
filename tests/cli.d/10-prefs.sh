# Preferences: GetPrefs, SetReminderDays, MarkWelcomed, and usage errors.
run GetPrefs
[[ $rc == 0 && $out == '{"welcomed":false,"reminderDays":14,"daysSinceTidy":-1,"appearance":"light"}' ]] && ok "GetPrefs on a fresh folder" || bad "GetPrefs on a fresh folder: rc=$rc out=$out err=$err"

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
[[ $out == '{"welcomed":true,"reminderDays":30,"daysSinceTidy":-1,"appearance":"light"}' ]] && ok "preferences persist between runs" || bad "GetPrefs after changes: rc=$rc out=$out err=$err"

# The appearance is a key of the file only while it is not the default.
run SetAppearance '"dark"'
[[ $rc == 1 && $err == 'appearance must be "light" or "system"' ]] && ok "SetAppearance refuses an unknown choice" || bad "SetAppearance dark: rc=$rc err=$err"
run SetAppearance '"system"'
[[ $rc == 0 && $(cat "$file") == *'"welcomed": true,'$'\n''  "appearance": "system"'$'\n''}' ]] && ok "SetAppearance system is kept" \
  || bad "SetAppearance system: rc=$rc err=$err file=$(cat "$file")"
run SetAppearance '"light"'
[[ $rc == 0 && $(cat "$file") != *appearance* ]] && ok "the light default leaves the key out" || bad "SetAppearance light: file=$(cat "$file")"

# Usage errors exit 2 with a message; nothing runs.
for args in "NoSuchOperation" "SetReminderDays" "SetReminderDays abc" 'SetReminderDays "30"' "SetReminderDays 1.5" "GetPrefs 1"; do
  # shellcheck disable=SC2086
  run $args
  [[ $rc == 2 && -n $err ]] && ok "usage error: $args" || bad "usage error: $args gave rc=$rc err=$err"
done
run NoSuchOperation
[[ $err == 'unknown operation "NoSuchOperation"'* ]] && ok "unknown operation named" || bad "unknown operation message: $err"

