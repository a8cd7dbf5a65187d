# Without a configuration folder the settings folder would be "veskari" in
# whatever folder the program was started from: nothing is deleted or written
# there. (Wine always gives its programs an AppData.)
if [[ $cmd != wine* ]]; then
  started_in=$scratch/started-in
  mkdir -p "$started_in/veskari"
  printf '{"welcomed":true}' >"$started_in/veskari/state.json"
  prog=$(realpath "$cmd")
  err=$(cd "$started_in" && env -u XDG_CONFIG_HOME -u HOME "$prog" call DeleteSettings 2>&1 >/dev/null)
  rc=$?
  [[ $rc == 1 && $err == 'the settings folder is not known (AppData is not set), so nothing was deleted' \
    && -f $started_in/veskari/state.json ]] \
    && ok "DeleteSettings refuses without a settings folder" || bad "DeleteSettings, no folder: rc=$rc err=$err"
  err=$(cd "$started_in" && env -u XDG_CONFIG_HOME -u HOME "$prog" call SetReminderDays 30 2>&1 >/dev/null)
  rc=$?
  [[ $rc == 1 && $err == 'the settings folder is not known (AppData is not set), so nothing was saved' \
    && $(cat "$started_in/veskari/state.json") == '{"welcomed":true}' ]] \
    && ok "a preference is not written without a settings folder" || bad "SetReminderDays, no folder: rc=$rc err=$err"
fi
