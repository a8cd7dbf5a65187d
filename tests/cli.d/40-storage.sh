# Storage: a small tree analysed and searched; paths as the build's system writes them.
mkdir -p "$scratch/tree/sub"
printf 12345 >"$scratch/tree/sub/a.bin"
printf 12 >"$scratch/tree/b.txt"
# (JSON-escaped: a Windows path's backslashes are doubled.)
if [[ $cmd == wine* ]]; then
  tree="Z:${scratch//\//\\\\}\\\\tree" sep='\\'
else
  tree="$scratch/tree" sep=/
fi
# The bytes on disk, as the system counts the blocks of a file.
ondisk() { echo $(($(stat -c %b "$1") * 512)); }
alloc_a=$(ondisk "$scratch/tree/sub/a.bin") alloc_b=$(ondisk "$scratch/tree/b.txt")
run AnalyzeFolder "\"$tree\""
expected="{\"path\":\"$tree\",\"total\":7,\"entries\":[{\"name\":\"sub\",\"path\":\"$tree${sep}sub\",\"size\":5,\"files\":1,\"isDir\":true,\"hint\":\"\",\"allocated\":$alloc_a,\"cloud\":0},{\"name\":\"b.txt\",\"path\":\"$tree${sep}b.txt\",\"size\":2,\"files\":1,\"isDir\":false,\"hint\":\"\",\"allocated\":$alloc_b,\"cloud\":0}],\"partial\":false,\"skipped\":0,\"allocated\":$((alloc_a + alloc_b)),\"cloud\":0}"
[[ $rc == 0 && $out == "$expected" ]] && ok "AnalyzeFolder of a small tree" || bad "AnalyzeFolder: rc=$rc out=$out err=$err"
run LargestFiles "\"$tree\""
[[ $rc == 0 && $out == "{\"files\":[{\"name\":\"a.bin\",\"path\":\"$tree${sep}sub${sep}a.bin\",\"size\":5,\"files\":1,\"isDir\":false,\"hint\":\"\",\"allocated\":$alloc_a,\"cloud\":0},{\"name\":\"b.txt\",\"path\":\"$tree${sep}b.txt\",\"size\":2,\"files\":1,\"isDir\":false,\"hint\":\"\",\"allocated\":$alloc_b,\"cloud\":0}],\"partial\":false}" ]] \
  && ok "LargestFiles of a small tree" || bad "LargestFiles: rc=$rc out=$out err=$err"
run LargestFiles "\"$tree${sep}sub${sep}a.bin\""
[[ $rc == 1 && $err == "that folder isn't available" ]] && ok "LargestFiles of a file refused" || bad "LargestFiles of a file: rc=$rc err=$err"
run AnalyzeFolder '"relative/folder"'
[[ $rc == 1 && $err == "choose a full folder path" && -z $out ]] && ok "AnalyzeFolder of a relative path refused" || bad "AnalyzeFolder relative: rc=$rc out=$out err=$err"
run AnalyzeTree "\"$tree\""
expected="{\"path\":\"$tree\",\"total\":7,\"partial\":false,\"skipped\":0,\"tree\":{\"name\":\"tree\",\"size\":7,\"files\":2,\"isDir\":true,\"allocated\":$((alloc_a + alloc_b)),\"children\":[{\"name\":\"sub\",\"size\":5,\"files\":1,\"isDir\":true,\"allocated\":$alloc_a,\"children\":[{\"name\":\"a.bin\",\"size\":5,\"files\":1,\"isDir\":false,\"allocated\":$alloc_a}]},{\"name\":\"b.txt\",\"size\":2,\"files\":1,\"isDir\":false,\"allocated\":$alloc_b}]},\"types\":[{\"ext\":\".bin\",\"bytes\":5,\"files\":1},{\"ext\":\".txt\",\"bytes\":2,\"files\":1}],\"oldBytes\":0,\"allocated\":$((alloc_a + alloc_b)),\"cloud\":0}"
[[ $rc == 0 && $out == "$expected" ]] && ok "AnalyzeTree of a small tree" || bad "AnalyzeTree: rc=$rc out=$out err=$err"
run AnalyzeTree "\"$tree\"" '{"depth":9}'
[[ $rc == 1 && $err == "option depth must be between 1 and 6" ]] && ok "AnalyzeTree refuses a depth past 6" || bad "AnalyzeTree depth: rc=$rc err=$err"

# A file of three names in three folders, a sparse file and small ones: each
# file counts once, and the sizes and bytes on disk are du's over the files.
links=$scratch/links
mkdir -p "$links/a" "$links/b" "$links/c"
head -c 3000000 /dev/zero | tr '\0' 'v' >"$links/b/big.bin"
ln "$links/b/big.bin" "$links/a/name2.bin"
ln "$links/b/big.bin" "$links/c/name3.bin"
truncate -s 200M "$links/c/sparse.img"
printf 'small' >"$links/a/small.txt"
printf 'x' >"$links/c/x.txt"
du_files() { find "$links" -type f -print0 | du --files0-from=- -c "$@" | tail -n1 | cut -f1; }
want_size=$(du_files -b --apparent-size) want_alloc=$(du_files -B1)
if [[ $cmd == wine* ]]; then ltree="Z:${links//\//\\\\}" lsep='\\'; else ltree=$links lsep=/; fi
run AnalyzeFolder "\"$ltree\""
got=$(python3 -c 'import json,sys; a=json.load(sys.stdin); e={x["name"]: x for x in a["entries"]}; print(a["total"], a["allocated"], e["a"]["size"], e["b"]["size"], e["a"]["files"] + e["b"]["files"] + e["c"]["files"])' <<<"$out" 2>&1)
[[ $rc == 0 && $got == "$want_size $want_alloc 3000005 0 4" ]] \
  && ok "AnalyzeFolder counts a file of three names once, at its first name, as du does" \
  || bad "AnalyzeFolder of hard links: rc=$rc got=$got want=$want_size $want_alloc 3000005 0 4 err=$err"
run LargestFiles "\"$ltree\""
got=$(python3 -c 'import json,sys; print(" ".join(f["name"] for f in json.load(sys.stdin)["files"]))' <<<"$out" 2>&1)
[[ $rc == 0 && $got == "sparse.img name2.bin small.txt x.txt" ]] \
  && ok "LargestFiles lists a file of three names once" || bad "LargestFiles of hard links: rc=$rc got=$got err=$err"
run AnalyzeTree "\"$ltree\""
got=$(python3 -c 'import json,sys; t=json.load(sys.stdin); print(t["total"], t["allocated"], t["tree"]["files"])' <<<"$out" 2>&1)
[[ $rc == 0 && $got == "$want_size $want_alloc 4" ]] \
  && ok "AnalyzeTree counts a file of three names once" || bad "AnalyzeTree of hard links: rc=$rc got=$got err=$err"
