# Hostile input: names that are not UTF-8 (legal on Linux), NUL in arguments,
# relative paths and wrong calls. The program answers every one and never ends.
if [[ $cmd != wine* ]]; then
  odd=$scratch/odd
  mkdir -p "$odd/dir"$'\xff'
  printf 1234 >"$odd/dir"$'\xff'"/inner.bin"
  printf 12 >"$odd/caf"$'\xe9'".txt"

  run AnalyzeFolder "\"$odd\""
  [[ $rc == 0 && $out == *'"name":"dir\udcff"'* && $out == *'"name":"caf\udce9.txt"'* && $out == *'"total":6'* ]] \
    && ok "AnalyzeFolder lists names that are not UTF-8" || bad "AnalyzeFolder odd names: rc=$rc out=$out err=$err"
  # The escaped name given back reaches the real folder.
  run AnalyzeFolder "\"$odd/dir\\udcff\""
  [[ $rc == 0 && $out == *'"name":"inner.bin"'* && $out == *'"total":4'* ]] \
    && ok "AnalyzeFolder of a folder named by its escapes" || bad "AnalyzeFolder escaped: rc=$rc out=$out err=$err"
  run AnalyzeFolder "\"$odd/dir"$'\xff'"\""
  [[ $rc == 0 && $out == *'"total":4'* ]] && ok "AnalyzeFolder of a raw name on the command line" || bad "AnalyzeFolder raw: rc=$rc out=$out err=$err"
  run LargestFiles "\"$odd\""
  [[ $rc == 0 && $out == *"\"path\":\"$odd/dir\\udcff/inner.bin\""* && $out == *'"partial":false'* ]] \
    && ok "LargestFiles with names that are not UTF-8" || bad "LargestFiles odd names: rc=$rc out=$out err=$err"

  # A running program whose file name is not UTF-8: listed, then ended by its id.
  prog="$odd/sleep"$'\xfe'
  cp "$(command -v sleep)" "$prog"
  "$prog" 300 &
  pid=$!
  run ListProcesses
  [[ $rc == 0 && $out == *"\"pid\":$pid,"* && $out == *'sleep\udcfe'* ]] \
    && ok "ListProcesses with a program named outside UTF-8" || bad "ListProcesses odd name: rc=$rc pid=$pid err=$err"
  run KillProcess "$pid" '"sleep\udcfe"'
  wait "$pid" 2>/dev/null
  if kill -0 "$pid" 2>/dev/null; then
    bad "KillProcess odd name: still running, rc=$rc err=$err"
    kill "$pid"
  else
    [[ $rc == 0 ]] && ok "KillProcess ends a program named outside UTF-8" || bad "KillProcess odd name: rc=$rc err=$err"
  fi
fi

run AnalyzeFolder '"/tmp\u0000/etc"'
[[ $rc == 2 && $err == "AnalyzeFolder: argument 1 (folder path) must not hold a NUL character"* ]] \
  && ok "a NUL in a path is refused" || bad "NUL in a path: rc=$rc out=$out err=$err"
for p in '"."' '"../.."'; do
  run RevealInExplorer "$p"
  [[ $rc == 1 && $err == "choose a full path" ]] && ok "RevealInExplorer $p refused" || bad "RevealInExplorer $p: rc=$rc err=$err"
done
