# Duplicates: a small tree searched; two copies in two folders make one group,
# a file that differs in its middle does not; nothing reaches standard error
# when it is not a terminal.
dups=$scratch/dups
mkdir -p "$dups/a" "$dups/b"
head -c 20000 /dev/zero | tr '\0' 'd' >"$dups/a/one.bin"
cp "$dups/a/one.bin" "$dups/b/two.bin"
{ head -c 10000 /dev/zero | tr '\0' 'd'; printf x; head -c 9999 /dev/zero | tr '\0' 'd'; } >"$dups/b/other.bin"
: >"$dups/a/empty" && : >"$dups/b/empty"
if [[ $cmd == wine* ]]; then dtree="Z:${dups//\//\\\\}" dsep='\\'; else dtree=$dups dsep=/; fi
run FindDuplicates "\"$dtree\""
# (The paths JSON-escaped, as $dtree is.)
got=$(python3 -c 'import json,sys; a=json.load(sys.stdin); print(a["wastedBytes"], a["filesScanned"], a["partial"], json.dumps([[f["path"] for f in g["files"]] for g in a["groups"]], separators=(",", ":")))' <<<"$out" 2>&1)
want="20000 3 False [[\"$dtree${dsep}a${dsep}one.bin\",\"$dtree${dsep}b${dsep}two.bin\"]]"
[[ $rc == 0 && $got == "$want" && -z $err ]] && ok "FindDuplicates finds the one group, quietly" \
  || bad "FindDuplicates: rc=$rc got=$got want=$want err=$err"
run FindDuplicates "\"$dtree\"" '{"minSize":-1}'
[[ $rc == 1 && $err == "option minSize can't be negative" && -z $out ]] && ok "FindDuplicates refuses a negative minSize" \
  || bad "FindDuplicates minSize: rc=$rc err=$err"
# The copy given up goes to the trash (a test's own, on Linux), the one that differs stays.
if [[ $cmd != wine* ]]; then
  XDG_DATA_HOME=$scratch/data run RecycleDuplicates "\"$dups/a/one.bin\"" "[\"$dups/b/two.bin\",\"$dups/b/other.bin\"]"
  [[ $rc == 0 && $out == "{\"recycled\":[\"$dups/b/two.bin\"],\"freed\":20000,\"refused\":[{\"path\":\"$dups/b/other.bin\",\"reason\":\"it differs from the copy kept\"}]}" \
    && -f $scratch/data/Trash/files/two.bin && -f $scratch/data/Trash/info/two.bin.trashinfo && -f $dups/b/other.bin ]] \
    && ok "RecycleDuplicates moves the true copy to the trash" || bad "RecycleDuplicates: rc=$rc out=$out err=$err"
fi
