# Program mover: the progress of a move comes on standard error, one record a
# line, before the message; the scans answer null where nothing qualifies.
if [[ $cmd == wine* ]]; then
  folder='C:\users\Public\Veskari Mover Check'
  mkdir -p "$WINEPREFIX/drive_c/users/Public/Veskari Mover Check"
else
  folder="$scratch/Veskari Mover Check"
  mkdir -p "$folder"
fi

run MoveInstall "\"${folder//\\/\\\\}\"" '"D:"'
first=$(head -n1 <<<"$err")
last=$(tail -n1 <<<"$err")
if [[ $rc == 1 && -z $out && $first == 'move:progress {"name":"Veskari Mover Check","stage":"checking","percent":0.0}' &&
      $last == "that folder isn't a program Windows lists as installed" ]]; then
  ok "MoveInstall reports its progress on standard error"
else
  bad "MoveInstall: rc=$rc out=$out err=$err"
fi

run MoveInstallBack "\"${folder//\\/\\\\}\""
[[ $rc == 1 && $(tail -n1 <<<"$err") == "that install isn't currently moved" ]] && ok "MoveInstallBack of a plain folder is refused" ||
  bad "MoveInstallBack: rc=$rc out=$out err=$err"

run ScanLeftovers
[[ $rc == 0 && $out == null ]] && ok "ScanLeftovers finds nothing" || bad "ScanLeftovers: rc=$rc out=$out err=$err"

run ScanInstalls
if [[ $cmd == wine* ]]; then
  [[ $rc == 0 && ( $out == null || $out == \[* ) ]] && ok "ScanInstalls answers" || bad "ScanInstalls: rc=$rc out=$out err=$err"
else
  [[ $rc == 0 && $out == null ]] && ok "ScanInstalls is empty without a registry" || bad "ScanInstalls: rc=$rc out=$out err=$err"
fi

run DeleteLeftover "\"${folder//\\/\\\\}\""
[[ $rc == 1 && $err == "that isn't a leftover copy" ]] && ok "DeleteLeftover refuses a folder outside Moved Programs" ||
  bad "DeleteLeftover: rc=$rc out=$out err=$err"
