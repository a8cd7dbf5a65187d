# Installed programs. Linux has no uninstall registry; under Wine a few programs
# are registered first (two versions of one of them).
if [[ $cmd == wine* ]]; then
  baz="$WINEPREFIX/drive_c/users/Public/Baz Notes"
  mkdir -p "$baz/data"
  head -c 3000 /dev/zero >"$baz/baz.exe"
  head -c 2000 /dev/zero >"$baz/data/notes.db"
  lm='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
  lm32='HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall'
  cu='HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
  guid='{6A4B1D2C-1111-4C5D-9A0E-1E3F0A7B6C5D}'
  cat >"$scratch/apps.reg" <<REG
REGEDIT4

[$lm\FooEditor2]
"DisplayName"="Foo Editor 2.1 (x64)"
"DisplayVersion"="2.1"
"Publisher"="Foo Soft"
"UninstallString"="\"C:\\\\Program Files\\\\Foo Editor 2\\\\uninst.exe\""
"InstallLocation"="C:\\\\Program Files\\\\Foo Editor 2"
"InstallDate"="20230115"
"EstimatedSize"=dword:00002800

[$lm\FooEditor3]
"DisplayName"="Foo Editor 3.0 (x64)"
"DisplayVersion"="3.0"
"Publisher"="Foo Soft"
"UninstallString"="\"C:\\\\Program Files\\\\Foo Editor 3\\\\uninst.exe\""
"InstallDate"="20240301"
"EstimatedSize"=dword:00005000

[$lm\Python312]
"DisplayName"="Python 3.12.1 (64-bit)"
"DisplayVersion"="3.12.1"
"Publisher"="Python Software Foundation"
"UninstallString"="MsiExec.exe /X{11111111-2222-3333-4444-555555555555}"
"EstimatedSize"=dword:00001000

[$lm\KB123]
"DisplayName"="Security Update for Microsoft Office 2016 (KB4484103) 64-Bit Edition"
"UninstallString"="msiexec /x {22222222-2222-3333-4444-555555555555}"

[$lm\Hidden]
"DisplayName"="Hidden Component"
"UninstallString"="hidden.exe"
"SystemComponent"=dword:00000001

[$lm32\\$guid]
"DisplayName"="Bar Viewer"
"DisplayVersion"="1.4"
"Publisher"="Bar Inc"
"UninstallString"="MsiExec.exe /I$guid"
"InstallLocation"="\"D:\\\\Bar\""
"EstimatedSize"=dword:00000400

[$cu\BazNotes]
"DisplayName"="Baz Notes"
"UninstallString"="C:\\\\users\\\\Public\\\\Baz Notes\\\\baz.exe /uninstall"
"InstallLocation"="C:\\\\users\\\\Public\\\\Baz Notes"

[$cu\Zed]
"DisplayName"="Zed Tool"
"UninstallString"="zed.exe"
"EstimatedSize"=dword:00000001

[$cu\Alpha]
"DisplayName"="alpha tool"
"UninstallString"="alpha.exe"
"EstimatedSize"=dword:00000001

[$cu\Self]
"DisplayName"="Veskari"
"UninstallString"="uninstall.exe"
REG
  ${cmd%% *} regedit /S "$(winepath -w "$scratch/apps.reg" 2>/dev/null)" >/dev/null 2>&1
  apps='[{"id":"lm|FooEditor3","name":"Foo Editor 3.0 (x64)","version":"3.0","publisher":"Foo Soft","size":20971520,"installDate":"2024-03-01","drive":"","shared":false},'
  apps+='{"id":"lm|FooEditor2","name":"Foo Editor 2.1 (x64)","version":"2.1","publisher":"Foo Soft","size":10485760,"installDate":"2023-01-15","drive":"C:","shared":false},'
  apps+='{"id":"lm|Python312","name":"Python 3.12.1 (64-bit)","version":"3.12.1","publisher":"Python Software Foundation","size":4194304,"installDate":"","drive":"","shared":true},'
  apps+='{"id":"lm32|'$guid'","name":"Bar Viewer","version":"1.4","publisher":"Bar Inc","size":1048576,"installDate":"","drive":"D:","shared":false},'
  apps+='{"id":"cu|BazNotes","name":"Baz Notes","version":"","publisher":"","size":5000,"installDate":"","drive":"C:","shared":false},'
  apps+='{"id":"cu|Alpha","name":"alpha tool","version":"","publisher":"","size":1024,"installDate":"","drive":"","shared":false},'
  apps+='{"id":"cu|Zed","name":"Zed Tool","version":"","publisher":"","size":1024,"installDate":"","drive":"","shared":false}]'
  olds='[{"id":"lm|FooEditor2","name":"Foo Editor 2.1 (x64)","version":"2.1","publisher":"Foo Soft","size":10485760,"newer":"Foo Editor 3.0 (x64) (3.0)"}]'
else
  apps=null
  olds=null
fi
run ListApps
[[ $rc == 0 && $out == "$apps" ]] && ok "ListApps" || bad "ListApps: rc=$rc out=$out err=$err"
run ScanOldVersions
[[ $rc == 0 && $out == "$olds" ]] && ok "ScanOldVersions" || bad "ScanOldVersions: rc=$rc out=$out err=$err"
run UninstallApp '"lm|NoSuchProgram"'
[[ $rc == 1 && $err == 'that program is no longer listed' ]] && ok "UninstallApp of an unknown id" || bad "UninstallApp of an unknown id: rc=$rc err=$err"
run UninstallOldVersion '"lm|FooEditor3"'
[[ $rc == 1 && $err == 'that program is no longer listed as an older version' ]] && ok "UninstallOldVersion of the newest" || bad "UninstallOldVersion of the newest: rc=$rc err=$err"
if [[ $cmd == wine* ]]; then
  run UninstallOldVersion '"lm|FooEditor2"'
  [[ $rc == 1 && $err == 'the uninstaller is missing (C:\Program Files\Foo Editor 2\uninst.exe). Windows still lists Foo Editor 2.1 (x64), but it looks already removed. This is a leftover entry; it can be cleared from Settings > Apps if it bothers you' ]] \
    && ok "UninstallOldVersion of a leftover entry" || bad "UninstallOldVersion of a leftover entry: rc=$rc err=$err"
  printf 'REGEDIT4\n\n[-%s\\FooEditor2]\n[-%s\\FooEditor3]\n[-%s\\Python312]\n[-%s\\KB123]\n[-%s\\Hidden]\n[-%s\\%s]\n[-%s\\BazNotes]\n[-%s\\Zed]\n[-%s\\Alpha]\n[-%s\\Self]\n' \
    "$lm" "$lm" "$lm" "$lm" "$lm" "$lm32" "$guid" "$cu" "$cu" "$cu" "$cu" >"$scratch/remove.reg"
  ${cmd%% *} regedit /S "$(winepath -w "$scratch/remove.reg" 2>/dev/null)" >/dev/null 2>&1
  rm -rf "$baz"
fi
