# Startup programs.
if [[ $cmd == wine* ]]; then
  runkey='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
  approved='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run'
  wine reg delete "$approved" /f >/dev/null 2>&1
  wine reg add "$runkey" /v Spotify /d '"C:\Users\me\AppData\Roaming\Spotify\Spotify.exe" /minimized' /f >/dev/null 2>&1
  wine reg add "$runkey" /v Teams /d 'C:\Users\me\AppData\Local\Microsoft\Teams\Update.exe --processStart "Teams.exe"' /f >/dev/null 2>&1
  wine reg add "$runkey" /v "acme sync" /d 'C:\Acme\acmesync.exe' /f >/dev/null 2>&1
  run ListStartup
  summary=$(python3 -c '
import json, sys
items = [i for i in json.loads(sys.stdin.read()) or [] if i["id"].startswith("hkcu-run|")]
print(";".join("%s,%s,%s,%s" % (i["name"], i["enabled"], i["impact"], i["recommend"]) for i in items))' <<<"$out" 2>&1)
  [[ $rc == 0 && $summary == 'acme sync,True,low,;Spotify,True,medium,disable;Teams,True,high,disable' ]] \
    && ok "ListStartup lists Run values sorted, with advice" || bad "ListStartup: rc=$rc summary=$summary err=$err"

  run SetStartupEnabled '"hkcu-run|Spotify"' false
  value=$(wine reg query "$approved" /v Spotify 2>/dev/null | tr -d '\r' | awk '$1 == "Spotify" {print $3}')
  [[ $rc == 0 && $out == null && $value == 03000000* && ${#value} == 24 ]] \
    && ok "SetStartupEnabled writes 12 approval bytes" || bad "SetStartupEnabled off: rc=$rc out=$out value=$value err=$err"
  run ListStartup
  [[ $out == *'"id":"hkcu-run|Spotify","name":"Spotify"'*'"enabled":false'*'"id":"hkcu-run|Teams"'* ]] \
    && ok "switched entry listed off" || bad "switched entry: $out"
  run SetStartupEnabled '"hkcu-run|Spotify"' true
  value=$(wine reg query "$approved" /v Spotify 2>/dev/null | tr -d '\r' | awk '$1 == "Spotify" {print $3}')
  [[ $rc == 0 && $value == 020000000000000000000000 ]] && ok "switched back on" || bad "SetStartupEnabled on: value=$value err=$err"
  [[ $(wine reg query "$runkey" /v Spotify 2>/dev/null | tr -d '\r') == *'Spotify.exe" /minimized'* ]] \
    && ok "the Run value itself is untouched" || bad "Run value changed"

  run SetStartupEnabled '"no bar"' true
  [[ $rc == 1 && $err == 'bad startup item id "no bar"' ]] && ok "bad startup id refused" || bad "bad id: rc=$rc err=$err"
  run SetStartupEnabled '"hkcu-runx|Spotify"' true
  [[ $rc == 1 && $err == 'unknown startup source "hkcu-runx"' ]] && ok "unknown source refused" || bad "unknown source: rc=$rc err=$err"
  run SetStartupEnabled '"store|NoBackslash"' true
  [[ $rc == 1 && $err == 'bad Store app startup id "NoBackslash"' ]] && ok "bad Store id refused" || bad "bad Store id: rc=$rc err=$err"
  run SetStartupEnabled '"task|\\NoSuchTask"' true
  [[ $rc == 1 && -n $err ]] && ok "task switch fails cleanly without a scheduler" || bad "task switch: rc=$rc err=$err"

  for v in Spotify Teams "acme sync"; do wine reg delete "$runkey" /v "$v" /f >/dev/null 2>&1; done
  wine reg delete "$approved" /f >/dev/null 2>&1
else
  run ListStartup
  [[ $rc == 0 && $out == null ]] && ok "ListStartup on Linux is null" || bad "ListStartup on Linux: rc=$rc out=$out err=$err"
  run SetStartupEnabled '"hkcu-run|Spotify"' false
  [[ $rc == 1 && $err == 'not available on this system' ]] && ok "SetStartupEnabled on Linux" || bad "SetStartupEnabled on Linux: rc=$rc err=$err"
fi
run SetStartupEnabled '"hkcu-run|x"' '"yes"'
[[ $rc == 2 && $err == *'argument 2 (enabled) must be true or false'* ]] && ok "SetStartupEnabled checks its arguments" || bad "SetStartupEnabled args: rc=$rc err=$err"
