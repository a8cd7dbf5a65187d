# This program's installation, the update check against a manifest server on
# loopback, and (Windows build) the setup: install, AppInfo of the installed
# copy, RunSetup, silent uninstall.

# A manifest server: python's static file server over a scratch folder.
site_root=$scratch/site
mkdir -p "$site_root/downloads"
printf '{"version": "v0.2.10", "date": "2026-11-02"}' >"$site_root/downloads/version.json"
python3 -m http.server --bind 127.0.0.1 --directory "$site_root" 0 >"$scratch/site.log" 2>&1 &
site_pid=$!
for _ in $(seq 50); do
  site_port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$scratch/site.log" | head -n1)
  [[ -n $site_port ]] && break
  sleep 0.1
done
export VESKARI_SITE=http://127.0.0.1:$site_port

run CheckUpdate
[[ $rc == 0 && $out == '{"current":"0.2.1","latest":"v0.2.10","available":true,"date":"2026-11-02","url":"'$VESKARI_SITE'/#download"}' ]] \
  && ok "CheckUpdate against the manifest server" || bad "CheckUpdate: rc=$rc out=$out err=$err"
rm "$site_root/downloads/version.json"
run CheckUpdate
[[ $rc == 1 && $err == 'the update server answered 404 Not Found' ]] && ok "CheckUpdate with no manifest" || bad "CheckUpdate 404: rc=$rc out=$out err=$err"
kill "$site_pid" 2>/dev/null
wait "$site_pid" 2>/dev/null
run CheckUpdate
[[ $rc == 1 && $err == "couldn't reach the update server. Check your connection" ]] \
  && ok "CheckUpdate with the server gone" || bad "CheckUpdate, server gone: rc=$rc out=$out err=$err"
unset VESKARI_SITE

run AppInfo
[[ $rc == 0 && $out == '{"version":"0.2.1","admin":'*',"install":{"installed":false,'*'"hasUninstall":false,"settingsDir":'* ]] \
  && ok "AppInfo of a copy not installed with setup" || bad "AppInfo: rc=$rc out=$out err=$err"
run RunSetup '"uninstall"'
[[ $rc == 1 && $err == 'this copy was not installed with setup, so there is nothing to change here' ]] \
  && ok "RunSetup from a copy not installed with setup" || bad "RunSetup, not installed: rc=$rc out=$out err=$err"
run RunSetup '"Modify"'
[[ $rc == 1 && $err == 'unknown setup action "Modify"' ]] && ok "RunSetup Modify refused" || bad "RunSetup Modify: rc=$rc err=$err"
run OpenFolder '"Settings"'
[[ $rc == 1 && $err == 'unknown folder "Settings"' ]] && ok "OpenFolder Settings refused" || bad "OpenFolder Settings: rc=$rc err=$err"

if [[ $cmd == wine* ]]; then
  setup_exe=$(dirname "${cmd#wine }")/veskari-setup.exe
  drive_c=$WINEPREFIX/drive_c
  key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Veskari'
  shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Veskari.lnk"
  # Waits up to 30 seconds for a test to hold (uninstall.exe works on from a copy of itself).
  eventually() { for _ in $(seq 60); do eval "$1" && return 0; sleep 0.5; done; return 1; }

  wine "$setup_exe" /S '/D=C:\Apps\Veskari' >/dev/null 2>&1
  setup_rc=$?
  [[ $setup_rc == 0 && -f $drive_c/Apps/Veskari/veskari.exe && -f $drive_c/Apps/Veskari/uninstall.exe && -f $shortcut ]] \
    && ok "setup /S /D= installs the program, uninstall.exe and the shortcut" || bad "setup: rc=$setup_rc $(ls "$drive_c/Apps/Veskari" 2>&1)"
  location=$(wine reg query "$key" /v InstallLocation 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
  [[ $location == 'C:\Apps\Veskari' ]] && ok "setup registers InstallLocation" || bad "InstallLocation: $location"

  installed="wine C:\\Apps\\Veskari\\veskari.exe"
  out=$($installed call AppInfo 2>/dev/null | tr -d '\r')
  [[ $out == *'"installed":true,"dir":"C:\\Apps\\Veskari","exe":"C:\\Apps\\Veskari\\veskari.exe","hasUninstall":true'* ]] \
    && ok "AppInfo of the installed copy" || bad "AppInfo installed: $out"
  out=$($cmd call AppInfo 2>/dev/null | tr -d '\r')
  [[ $out == *'"installed":false'* ]] && ok "AppInfo of the build folder's copy beside an installed one" || bad "AppInfo other copy: $out"

  # The registered folder written another way still names the same folder.
  for written in 'C:\Apps\Veskari\' 'c:\apps\VESKARI' 'C:\Apps\.\Veskari'; do
    wine reg add "$key" /v InstallLocation /d "$written" /f >/dev/null 2>&1
    out=$($installed call AppInfo 2>/dev/null | tr -d '\r')
    [[ $out == *'"installed":true'* ]] && ok "installed with InstallLocation $written" || bad "InstallLocation $written: $out"
  done
  wine reg add "$key" /v InstallLocation /d 'C:\Apps\Other' /f >/dev/null 2>&1
  out=$($installed call AppInfo 2>/dev/null | tr -d '\r')
  [[ $out == *'"installed":false'* ]] && ok "not installed when another folder is registered" || bad "another folder: $out"
  wine reg delete "$key" /v InstallLocation /f >/dev/null 2>&1
  out=$($installed call AppInfo 2>/dev/null | tr -d '\r')
  [[ $out == *'"installed":false'* ]] && ok "not installed without InstallLocation" || bad "no InstallLocation: $out"
  wine reg add "$key" /v InstallLocation /d 'C:\Apps\Veskari' /f >/dev/null 2>&1

  # RunSetup modify starts uninstall.exe --modify through the shell, as
  # Explorer would. NSIS's uninstaller goes on as a copy of itself from the
  # temporary folder, given _?= and the install folder. Without a screen both
  # end within moments, so the process list is watched from before the call.
  seen=$scratch/setup-processes
  (for _ in $(seq 600); do pgrep -af -- '--modify'; sleep 0.02; done >"$seen" 2>/dev/null) &
  watcher=$!
  err=$($installed call RunSetup '"modify"' 2>&1 >/dev/null | tr -d '\r')
  started_setup() { grep -q -E 'uninstall\.exe --modify$|--modify _\?=C:\\Apps\\Veskari\\?$' "$seen"; }
  eventually started_setup
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
  [[ -z $err ]] && started_setup && ok "RunSetup modify from the installed copy starts uninstall.exe --modify" \
    || bad "RunSetup modify: err=$err seen=$(sort -u "$seen" | tr '\n' ';')"

  # RunSetup from the installed copy starts uninstall.exe (under Wine, with
  # no screen, the uninstaller cannot show its page; only the start is seen).
  err=$($installed call RunSetup '"uninstall"' 2>&1 >/dev/null | tr -d '\r')
  [[ -z $err ]] && ok "RunSetup uninstall from the installed copy starts uninstall.exe" || bad "RunSetup uninstall: err=$err"
  sleep 2

  $installed call SetReminderDays 14 >/dev/null 2>&1  # the settings folder holds a file
  # The uninstaller waits for a running copy to end before it removes it.
  $installed --no-window >/dev/null 2>&1 &
  running=$!
  sleep 3
  wine 'C:\Apps\Veskari\uninstall.exe' --uninstall /S >/dev/null 2>&1
  sleep 4
  [[ -f $drive_c/Apps/Veskari/veskari.exe ]] && ok "uninstall waits while the program runs" || bad "uninstall removed a running program"
  kill "$running" 2>/dev/null
  wait "$running" 2>/dev/null
  if eventually '[[ ! -e $drive_c/Apps/Veskari ]]'; then
    ok "uninstall.exe --uninstall /S removes the program folder"
  else
    bad "uninstall left: $(ls "$drive_c/Apps/Veskari" 2>&1)"
  fi
  wine reg query "$key" >/dev/null 2>&1 && bad "uninstall left the key" || ok "uninstall removes the key"
  [[ ! -e $shortcut ]] && ok "uninstall removes the shortcut" || bad "uninstall left the shortcut"
  [[ -n $(settings) && -f $(settings)/state.json ]] && ok "uninstall leaves the settings folder" || bad "settings folder gone"
fi
