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
run AnalyzeFolder "\"$tree\""
expected="{\"path\":\"$tree\",\"total\":7,\"entries\":[{\"name\":\"sub\",\"path\":\"$tree${sep}sub\",\"size\":5,\"files\":1,\"isDir\":true,\"hint\":\"\"},{\"name\":\"b.txt\",\"path\":\"$tree${sep}b.txt\",\"size\":2,\"files\":1,\"isDir\":false,\"hint\":\"\"}],\"partial\":false,\"skipped\":0}"
[[ $rc == 0 && $out == "$expected" ]] && ok "AnalyzeFolder of a small tree" || bad "AnalyzeFolder: rc=$rc out=$out err=$err"
run LargestFiles "\"$tree\""
[[ $rc == 0 && $out == "{\"files\":[{\"name\":\"a.bin\",\"path\":\"$tree${sep}sub${sep}a.bin\",\"size\":5,\"files\":1,\"isDir\":false,\"hint\":\"\"},{\"name\":\"b.txt\",\"path\":\"$tree${sep}b.txt\",\"size\":2,\"files\":1,\"isDir\":false,\"hint\":\"\"}],\"partial\":false}" ]] \
  && ok "LargestFiles of a small tree" || bad "LargestFiles: rc=$rc out=$out err=$err"
run LargestFiles "\"$tree${sep}sub${sep}a.bin\""
[[ $rc == 1 && $err == "that folder isn't available" ]] && ok "LargestFiles of a file refused" || bad "LargestFiles of a file: rc=$rc err=$err"
run AnalyzeFolder '"relative/folder"'
[[ $rc == 1 && $err == "choose a full folder path" && -z $out ]] && ok "AnalyzeFolder of a relative path refused" || bad "AnalyzeFolder relative: rc=$rc out=$out err=$err"
run AnalyzeTree "\"$tree\""
expected="{\"path\":\"$tree\",\"total\":7,\"partial\":false,\"skipped\":0,\"tree\":{\"name\":\"tree\",\"size\":7,\"files\":2,\"isDir\":true,\"children\":[{\"name\":\"sub\",\"size\":5,\"files\":1,\"isDir\":true,\"children\":[{\"name\":\"a.bin\",\"size\":5,\"files\":1,\"isDir\":false}]},{\"name\":\"b.txt\",\"size\":2,\"files\":1,\"isDir\":false}]},\"types\":[{\"ext\":\".bin\",\"bytes\":5,\"files\":1},{\"ext\":\".txt\",\"bytes\":2,\"files\":1}],\"oldBytes\":0}"
[[ $rc == 0 && $out == "$expected" ]] && ok "AnalyzeTree of a small tree" || bad "AnalyzeTree: rc=$rc out=$out err=$err"
run AnalyzeTree "\"$tree\"" '{"depth":9}'
[[ $rc == 1 && $err == "option depth must be between 1 and 6" ]] && ok "AnalyzeTree refuses a depth past 6" || bad "AnalyzeTree depth: rc=$rc err=$err"
