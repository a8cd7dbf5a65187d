# Storage advisor: a prepared home with a big Downloads folder and a big pip
# cache on the drive that holds it; both come back with their sizes, largest first.
if [[ $cmd == wine* ]]; then
  run GetStorageSuggestions '"C:"'
  [[ $rc == 0 && ( $out == null || $out == \[* ) ]] && ok "GetStorageSuggestions answers for C:" ||
    bad "GetStorageSuggestions: rc=$rc out=$out err=$err"
else
  home=$scratch/advisor-home
  mkdir -p "$home/Downloads/iso" "$home/.cache/pip/http" "$scratch/advisor-tmp"
  # Sparse: the sizes without the blocks.
  truncate -s 1000000000 "$home/Downloads/iso/disk.iso"
  truncate -s 288490189 "$home/Downloads/setup.exe"
  truncate -s 629145600 "$home/.cache/pip/http/wheels.bin"
  drive=$(df --output=target "$home" | tail -n1)
  HOME=$home TMPDIR=$scratch/advisor-tmp run GetStorageSuggestions "\"$drive\""
  summary=$(python3 -c '
import json, sys
got = json.loads(sys.argv[1]) or []
ids = [s["id"] for s in got]
sizes = {s["id"]: (s["size"], s["path"], s["safety"]) for s in got}
ordered = all(a["size"] >= b["size"] for a, b in zip(got, got[1:]))
print(ids.index("downloads") < ids.index("pip") if "downloads" in ids and "pip" in ids else "missing",
      sizes.get("downloads"), sizes.get("pip"), ordered)
' "$out" 2>&1)
  want="True (1288490189, '$home/Downloads', 'review') (629145600, '$home/.cache/pip', 'safe') True"
  [[ $rc == 0 && $summary == "$want" ]] && ok "GetStorageSuggestions finds Downloads and the pip cache, largest first" ||
    bad "GetStorageSuggestions: rc=$rc summary=$summary out=$out err=$err"
fi
