# Drivers. Linux has neither WMI nor Windows Update; Wine has both, with no
# driver rows and an update agent that cannot search.
run ListDrivers
if [[ $cmd == wine* ]]; then
  [[ $rc == 0 && $out == '[]' ]] && ok "ListDrivers under Wine" || bad "ListDrivers: rc=$rc out=$out err=$err"
else
  [[ $rc == 1 && $err == 'not available on this system' ]] && ok "ListDrivers on Linux" || bad "ListDrivers: rc=$rc err=$err"
fi

run StartDriverScan false
[[ $rc == 0 && $out == '{"updates":null,"checkedAt":0,"checking":true}' ]] \
  && ok "StartDriverScan starts a search" || bad "StartDriverScan: rc=$rc out=$out err=$err"
run DriverScanState
[[ $rc == 0 && $out == '{"updates":null,"checkedAt":0,"checking":false}' ]] \
  && ok "DriverScanState of a fresh start" || bad "DriverScanState: rc=$rc out=$out err=$err"
run StartDriverScan '"yes"'
[[ $rc == 2 && $err == 'StartDriverScan: argument 1 (force) must be true or false'* ]] \
  && ok "StartDriverScan checks its argument" || bad "StartDriverScan bad argument: rc=$rc err=$err"

run NetworkMetered
[[ $rc == 0 && $out == false ]] && ok "NetworkMetered" || bad "NetworkMetered: rc=$rc out=$out err=$err"

# Progress goes to standard error as it comes, before the failure's message.
run InstallDriverUpdates '["id-1","id-2"]'
first=$(head -n1 <<<"$err")
last=$(tail -n1 <<<"$err")
if [[ $cmd != wine* && $(id -u) != 0 ]]; then
  [[ $rc == 1 && $err == 'installing drivers needs admin rights; start the app with “Run as administrator”' ]] \
    && ok "InstallDriverUpdates needs admin rights" || bad "InstallDriverUpdates: rc=$rc err=$err"
elif [[ $cmd == wine* ]]; then
  [[ $rc == 1 && $first == 'drivers:progress {"stage":"restore","count":2}' && -n $last && $last != "$first" && -z $out ]] \
    && ok "InstallDriverUpdates reports progress, then the agent's failure" || bad "InstallDriverUpdates: rc=$rc out=$out err=$err"
else
  [[ $rc == 1 && $first == 'drivers:progress {"stage":"restore","count":2}' \
    && $last == 'Windows Update unavailable: not available on this system' && -z $out ]] \
    && ok "InstallDriverUpdates reports progress, then the missing agent" || bad "InstallDriverUpdates: rc=$rc out=$out err=$err"
fi
