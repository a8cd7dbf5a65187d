# `veskari report`: its JSON against schema/cli/report.json and its exit status
# against actionNeeded, the summary line, the Prometheus text through promtool
# and a textfile collector, the gate, and the settings folder left as it was.
# Standard output goes to a file and is read from there, as a parent's
# redirection (PowerShell, Intune's agent) takes it from veskari.exe.
report_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# report_check FILE: "ok" when the JSON report in FILE holds to its schema and
# the exit status $rc agrees with its actionNeeded; else what is wrong.
report_check() {
  node --input-type=module - "$report_root" "$1" "$rc" <<'EOF' 2>&1
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
const [root, file, rc] = process.argv.slice(2);
const Ajv = createRequire(path.join(root, 'web', 'package.json'))('ajv').default;
const schema = JSON.parse(fs.readFileSync(path.join(root, 'schema', 'cli', 'report.json'), 'utf8'));
const check = new Ajv({ allErrors: true, strict: true }).compile(schema);
const report = JSON.parse(fs.readFileSync(file, 'utf8'));
const problems = check(report) ? [] : check.errors.map((e) => `${e.instancePath || '/'} ${e.message}`);
if (String(report.actionNeeded ? 1 : 0) !== rc) problems.push(`exit status ${rc} with actionNeeded ${report.actionNeeded}`);
console.log(problems.length ? problems.join('; ') : 'ok');
EOF
}

# report_json ARGS...: `veskari report ARGS...`; its one line of output in $scratch/report.json.
report_json() {
  run_command report "$@"
  lines=$(wc -l <"$scratch/out")
  printf '%s' "$out" >"$scratch/report.json"
}

# The checks before these have made the settings folder; nothing is written anywhere else.
report_settings=$(settings)
[[ -n $report_settings ]] || { bad "report: no settings folder"; report_settings=$scratch/no-settings; }
# The folder's files and their contents, to see that the report changed none.
settings_state() { (cd "$report_settings" 2>/dev/null && find . -type f -print0 | sort -z | xargs -0 -r md5sum); }

before=$(settings_state)
report_json
check=$(report_check "$scratch/report.json")
[[ ($rc == 0 || $rc == 1) && $lines == 1 && -z $err && $check == ok ]] \
  && ok "report: one line of JSON in its schema, the exit status as actionNeeded" \
  || bad "report: rc=$rc lines=$lines check=$check err=$err out=${out:0:300}"
sections=$(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
readable = [k for k in ("signIn", "system", "health", "drives", "cleanup", "startup", "oldVersions", "drivers", "moves") if "error" not in r[k]]
print(" ".join(readable), r["drivers"]["checkedAt"], len(r["drives"]["items"]) > 0, 0 <= r["health"]["score"] <= 100)' \
  "$scratch/report.json" 2>&1)
[[ $sections == 'signIn system health drives cleanup startup oldVersions drivers moves None True True' ]] \
  && ok "report: every section read, and no driver search" || bad "report sections: $sections"
json_rc=$rc

run_command report --summary
[[ $rc == "$json_rc" && $(wc -l <"$scratch/out") == 1 && $(printf '%s' "$out" | wc -c) -le 2048 &&
  $out =~ ^veskari\ [^:]+:\ (no\ )?action\ needed\;\ score\ [0-9]+\;\ worst\ drive\  && -z $err ]] \
  && ok "report --summary: one line within 2,048 characters" || bad "report --summary: rc=$rc/$json_rc out=$out err=$err"

report_json --drivers
check=$(report_check "$scratch/report.json")
drivers=$(python3 -c 'import json, sys; print(list(json.load(open(sys.argv[1]))["drivers"]))' "$scratch/report.json" 2>&1)
[[ $check == ok && $drivers == "['error']" && -z $err ]] \
  && ok "report --drivers: the search's failure in its section" || bad "report --drivers: rc=$rc check=$check drivers=$drivers err=$err"

# A record no move wrote: listed with why it is ignored, and left where it is.
mkdir -p "$report_settings/moves"
printf '{"id":"cli-planted"}' >"$report_settings/moves/cli-planted.json"
report_json
check=$(report_check "$scratch/report.json")
moves=$(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
m = r["moves"]["items"]
print(len(m), m[0]["record"].endswith("cli-planted.json"), bool(m[0]["ignored"]), "move-unfinished" in [a["id"] for a in r["actions"]])' \
  "$scratch/report.json" 2>&1)
[[ $rc == 1 && $check == ok && $moves == '1 True True True' && -f "$report_settings/moves/cli-planted.json" ]] \
  && ok "report: an unfinished move record is action needed, and stays" || bad "report with a record: rc=$rc check=$check moves=$moves"
rm -f "$report_settings/moves/cli-planted.json"
rmdir "$report_settings/moves" 2>/dev/null
after=$(settings_state)
[[ $after == "$before" ]] && ok "report: the settings folder as it was" || bad "report changed the settings folder"

# Sign-in switched on, nobody signed in: every gated section says so.
printf '{"clientId":"cli-client"}' >"$report_settings/auth.json"
report_json --drivers
check=$(report_check "$scratch/report.json")
gated=$(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
print(r["signIn"], {k for k in ("system", "health", "drives", "cleanup", "startup", "oldVersions", "drivers", "moves") if r[k] != {"error": "sign in required"}} or "", r["actions"])' \
  "$scratch/report.json" 2>&1)
[[ $rc == 0 && $check == ok && $gated == "{'configured': True, 'email': None}  []" ]] \
  && ok "report behind the gate: sign in required in each gated section" || bad "report behind the gate: rc=$rc check=$check gated=$gated"
rm -f "$report_settings/auth.json"

run_command report --bogus
[[ $rc == 2 && -z $out && $err == 'report: unknown argument "--bogus"'* ]] \
  && ok "report: an unknown flag is a usage error" || bad "report --bogus: rc=$rc out=$out err=$err"

# The Prometheus text as written, line ends and all.
run_command report --format prometheus
mkdir -p "$scratch/textfile"
cp "$scratch/out" "$scratch/textfile/veskari.prom"
[[ ($rc == 0 || $rc == 1) && -z $err && $(grep -c $'\r' "$scratch/textfile/veskari.prom") == 0 &&
  $out == *$'\nveskari_health_score '[0-9]* ]] \
  && ok "report --format prometheus" || bad "report --format prometheus: rc=$rc err=$err out=${out:0:300}"

# promtool comes with Debian's prometheus, which with its web assets takes
# over 300 MB: only the package is fetched, and promtool alone unpacked.
tools=$report_root/build/tools
promtool=$(command -v promtool || echo "$tools/promtool")
if [[ ! -x $promtool ]]; then
  mkdir -p "$scratch/deb"
  fetched=$( (cd "$scratch/deb" && apt-get download -qq prometheus 2>&1) ||
    { [[ $(id -u) == 0 ]] && apt-get update -qq >/dev/null 2>&1 && (cd "$scratch/deb" && apt-get download -qq prometheus 2>&1); })
  deb=$(ls "$scratch"/deb/prometheus_*.deb 2>/dev/null | head -n1)
  [[ -n $deb ]] && dpkg-deb -x "$deb" "$scratch/deb/root" && mkdir -p "$tools" &&
    mv "$scratch/deb/root/usr/bin/promtool" "$promtool"
fi
if [[ -x $promtool ]]; then
  lint=$("$promtool" check metrics <"$scratch/textfile/veskari.prom" 2>&1)
  [[ $? == 0 ]] && ok "promtool check metrics takes the report" || bad "promtool check metrics: $lint"
else
  echo "  skipped: promtool check metrics (Debian's prometheus package could not be fetched: ${fetched:-no apt-get})"
fi

# node_exporter's textfile collector serves it, with no scrape error.
if command -v prometheus-node-exporter >/dev/null; then
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults --collector.textfile \
    --collector.textfile.directory="$scratch/textfile" >"$scratch/exporter.log" 2>&1 &
  exporter=$!
  scrape=""
  for _ in $(seq 100); do
    scrape=$(curl -sf "http://127.0.0.1:$port/metrics") && break
    sleep 0.1
  done
  kill "$exporter" 2>/dev/null
  wait "$exporter" 2>/dev/null
  grep -qx 'node_textfile_scrape_error 0' <<<"$scrape" && grep -qE '^veskari_health_score [0-9]+$' <<<"$scrape" \
    && ok "node_exporter's textfile collector serves the report" \
    || bad "node_exporter: $(grep -E '^(node_textfile|veskari_health)' <<<"$scrape") $(tail -n3 "$scratch/exporter.log")"
else
  bad "prometheus-node-exporter is missing (scripts/bootstrap installs it)"
fi

# The batch file of docs/fleet.md, run by Wine's cmd against a folder of the
# test: it writes veskari.prom whole and replaces it, and leaves it as it was
# when the report fails.
if [[ $cmd == wine* ]]; then
  task=$scratch/task
  mkdir -p "$task/inputs"
  # task_file ARGS: the batch file with the test's folder and program, and the report's arguments replaced.
  task_file() {
    python3 - "$report_root/docs/fleet.md" "$task" "$(realpath "${cmd#wine }")" "$1" <<'PY' >"$task/veskari-prom.cmd"
import re, sys
doc, task, exe, args = sys.argv[1:]
win = lambda p: "Z:" + p.replace("/", "\\")
bat = re.search(r"```bat\n(.*?)```", open(doc).read(), re.S).group(1)
bat = bat.replace(r"C:\Program Files\windows_exporter\textfile_inputs", win(task + "/inputs"))
bat = bat.replace(r"C:\Program Files\Veskari\veskari.exe", win(exe)).replace("report --format prometheus", args)
sys.stdout.write(bat.replace("\n", "\r\n"))
PY
  }
  task_run() { wine cmd /c "Z:${task//\//\\}\\veskari-prom.cmd" >/dev/null 2>&1; }
  task_file "report --format prometheus"
  task_run
  task_first=$?
  task_run
  task_second=$?
  prom=$task/inputs/veskari.prom
  [[ $task_first -le 1 && $task_second -le 1 && -f $prom && ! -e $prom.tmp && $(head -n1 "$prom") == '# HELP veskari_info '* &&
    $(tail -c1 "$prom" | od -An -c | tr -d ' ') == '\n' ]] \
    && ok "the scheduled task's batch file writes veskari.prom and replaces it" \
    || bad "the batch file: $task_first $task_second $(ls "$task/inputs") $(head -c 200 "$prom" 2>/dev/null)"
  kept=$(cat "$prom")
  task_file "report --bogus"
  task_run
  task_status=$?
  [[ $task_status == 2 && $(cat "$prom") == "$kept" ]] \
    && ok "the batch file keeps the last report when one fails" || bad "the batch file after a failure: status $task_status"
fi
