# System status: overview, account, processes.
run GetOverview
summary=$(python3 -c '
import json, sys
r = json.loads(sys.stdin.read())
s = r["system"]
print(",".join(r), ",".join(s), bool(s["hostname"] and s["os"]), s["cpu"]["threads"] >= 1,
      0 <= s["cpu"]["usagePercent"] <= 100, s["memory"]["total"] > 0, len(s["disks"] or []) > 0, s["warnings"])' <<<"$out" 2>&1)
[[ $rc == 0 && $summary == 'system,hints hostname,os,uptimeSeconds,cpu,memory,disks,warnings True True True True True None' ]] \
  && ok "GetOverview answers a full snapshot" || bad "GetOverview: rc=$rc summary=$summary err=$err"
if [[ $cmd == wine* ]]; then
  [[ $out =~ \"os\":\"Microsoft\ Windows\ [^\"]+\ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+\ Build\ [0-9]+\.[0-9]+\" ]] \
    && ok "Windows version in its form" || bad "GetOverview os: $out"
fi

run OtherAccount
[[ $rc == 0 && $out == '""' ]] && ok "OtherAccount: the desktop user" || bad "OtherAccount: rc=$rc out=$out err=$err"

run ListProcesses
if [[ $cmd == wine* ]]; then
  want='explorer.exe,True,Windows desktop, taskbar and File Explorer'
  pick='explorer.exe'
else
  helper=$( (sleep 60 >/dev/null 2>&1 & echo $!) )  # not a job of ours: no "Killed" notice
  run ListProcesses
  want="sleep,False,"
  pick="$helper"
fi
row=$(python3 -c '
import json, sys
for p in json.loads(sys.stdin.read()):
    if str(p["pid"]) == sys.argv[1] or p["name"].lower() == sys.argv[1]:
        print("%s,%s,%s" % (p["name"], p["protected"], p["relatedTo"])); break' "$pick" <<<"$out" 2>&1)
[[ $rc == 0 && $row == "$want" ]] && ok "ListProcesses lists $pick" || bad "ListProcesses: rc=$rc row=$row err=$err"

run KillProcess 4 '"System"'
[[ $rc == 1 && $err == 'refusing to end protected process 4' ]] && ok "PID 4 is never ended" || bad "KillProcess 4: rc=$rc err=$err"
run KillProcess 2147483644 '"x.exe"'
[[ $rc == 1 && $err == 'process 2147483644 not found' ]] && ok "a missing process" || bad "KillProcess missing: rc=$rc err=$err"
run KillProcess 2147483648 '"x.exe"'
[[ $rc == 2 && $err == *'fits in 32 bits'* ]] && ok "an identifier beyond 32 bits is refused" || bad "KillProcess 2^31: rc=$rc err=$err"

if [[ $cmd != wine* ]]; then
  run KillProcess "$helper" '"cat"'
  [[ $rc == 1 && $err == "process $helper is now sleep, not cat. The list was out of date, so nothing was ended" ]] \
    && kill -0 "$helper" && ok "a stale name ends nothing" || bad "KillProcess stale: rc=$rc err=$err"
  run KillProcess "$helper" '"sleep"'
  for _ in $(seq 20); do kill -0 "$helper" 2>/dev/null || break; sleep 0.1; done
  [[ $rc == 0 && $out == null ]] && ! kill -0 "$helper" 2>/dev/null \
    && ok "KillProcess ends the process" || bad "KillProcess: rc=$rc out=$out err=$err"
fi

run GetHealth
summary=$(python3 -c '
import json, sys
r = json.loads(sys.stdin.read())
print(",".join(r), 0 <= r["score"] <= 100, r["label"] in ("Healthy", "Could use a tidy", "Needs attention"))' <<<"$out" 2>&1)
[[ $rc == 0 && $summary == 'score,label,issues True True' ]] && ok "GetHealth answers a report" || bad "GetHealth: rc=$rc out=$out err=$err"
