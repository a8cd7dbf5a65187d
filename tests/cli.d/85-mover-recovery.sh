# A move killed while it copies, with the Windows build under Wine: a copy of
# the program beside a stand-in copier (Wine's robocopy refuses the mover's
# flags), a drive D: of its own, a registered program of 55 MiB. A second
# move meanwhile is refused; the copier dies with the program; the next start
# has the program whole at its path and listed, and nothing left behind.
if [[ $cmd == wine* ]]; then
  exe=${cmd#wine }
  app=$scratch/app
  mkdir -p "$app" "$scratch/drive-d"
  cp "$exe" "$(dirname "$exe")/stand-in/robocopy.exe" "$app/"
  ln -sfn "$scratch/drive-d" "$WINEPREFIX/dosdevices/d:"
  public="$WINEPREFIX/drive_c/users/Public"
  program="$public/Recovery Check"
  release="$public/copier-release"
  key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VeskariRecoveryCheck'
  mkdir -p "$program/data"
  head -c 1000 /dev/urandom >"$program/game.exe"
  head -c $((55 * 1024 * 1024)) /dev/urandom >"$program/data/world.pak"
  sums() { (cd "$program" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
  before=$(sums)
  wine reg add "$key" /v DisplayName /d 'Recovery Check' /f >/dev/null 2>&1
  wine reg add "$key" /v InstallLocation /d 'C:\users\Public\Recovery Check' /f >/dev/null 2>&1
  moving='"C:\\users\\Public\\Recovery Check"'
  mover="wine $app/veskari.exe"

  VESKARI_COPIER_PAUSE='C:\users\Public\copier-release' $mover call MoveInstall "$moving" '"D:"' \
    >"$scratch/first.out" 2>&1 &
  first=$!
  for _ in $(seq 300); do [[ -f $release.copying ]] && break; sleep 0.1; done
  if [[ -f $release.copying ]]; then
    ok "a move under Wine reaches its copy"
    saved=$cmd
    cmd=$mover
    run MoveInstall "$moving" '"D:"'
    [[ $rc == 1 && $(tail -n1 <<<"$err") == "another move is already in progress" ]] &&
      ok "a second process's move is refused while the first copies" || bad "second move: rc=$rc err=$err"
    kill -9 "$first"
    wait "$first" 2>/dev/null
    for _ in $(seq 50); do pgrep -f 'robocopy C:' >/dev/null || break; sleep 0.1; done
    pgrep -f 'robocopy C:' >/dev/null && bad "the copier outlived the killed program" || ok "the copier dies with the program"
    run ScanInstalls
    if [[ $rc == 0 && $out == *'"path":"C:\\users\\Public\\Recovery Check"'*'"movable":true'*'"movedTo":""'* &&
          $(sums) == "$before" ]]; then
      ok "after a kill while copying, the next start lists the program whole at its path"
    else
      bad "after the kill: rc=$rc out=$out err=$err"
    fi
    journal=$(ls "$(settings)/moves" 2>/dev/null)
    [[ -z $journal && ! -e "$scratch/drive-d/Moved Programs/Recovery Check" ]] &&
      ok "recovery removed the copy and its journal" || bad "left behind: journal=$journal $(ls -R "$scratch/drive-d")"
    run ScanLeftovers
    [[ $rc == 0 && $out == null ]] && ok "no leftover is offered after recovery" || bad "ScanLeftovers: rc=$rc out=$out"
    cmd=$saved
  else
    bad "the move never reached its copy: $(tr -d '\r' <"$scratch/first.out")"
    kill -9 "$first" 2>/dev/null
  fi
  touch "$release"
  wine reg delete "$key" /f >/dev/null 2>&1
  rm -rf "$program" "$release" "$release.copying" "$WINEPREFIX/dosdevices/d:"
fi

# The same move interrupted with Ctrl+C while it copies: the program does not
# end in the middle of it. Wine has no junctions, so the move then gives itself
# up at the switch: the program stays whole at its path, its copy goes, and no
# record is left.
if [[ $cmd == wine* ]]; then
  exe=${cmd#wine }
  app=$scratch/app
  mkdir -p "$app" "$scratch/drive-d"
  cp "$exe" "$(dirname "$exe")/stand-in/robocopy.exe" "$app/"
  ln -sfn "$scratch/drive-d" "$WINEPREFIX/dosdevices/d:"
  public="$WINEPREFIX/drive_c/users/Public"
  program="$public/Interrupt Check"
  release="$public/copier-release"
  key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VeskariInterruptCheck'
  mkdir -p "$program/data"
  head -c 1000 /dev/urandom >"$program/game.exe"
  head -c $((55 * 1024 * 1024)) /dev/urandom >"$program/data/world.pak"
  sums() { (cd "$program" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
  before=$(sums)
  wine reg add "$key" /v DisplayName /d 'Interrupt Check' /f >/dev/null 2>&1
  wine reg add "$key" /v InstallLocation /d 'C:\users\Public\Interrupt Check' /f >/dev/null 2>&1
  rm -f "$release" "$release.copying"
  VESKARI_COPIER_PAUSE='C:\users\Public\copier-release' wine "$app/veskari.exe" call MoveInstall \
    '"C:\\users\\Public\\Interrupt Check"' '"D:"' >"$scratch/int.out" 2>"$scratch/int.err" &
  moving=$!
  for _ in $(seq 300); do [[ -f $release.copying ]] && break; sleep 0.1; done
  if [[ -f $release.copying ]]; then
    kill -INT "$moving"
    sleep 2
    if ! kill -0 "$moving" 2>/dev/null; then
      bad "Ctrl+C ended the program in the middle of a move: $(tr -d '\r' <"$scratch/int.err" | tail -n2)"
    else
      if grep -q 'finishing the work under way first' "$scratch/int.err"; then
        ok "Ctrl+C while a move copies is answered with a note, and the program goes on"
      else
        ok "the program goes on after Ctrl+C (Wine delivers no console event to a program without a console; the unit tests cover the handler)"
      fi
      touch "$release"
      wait "$moving"
      rc=$?
      journal=$(ls "$(settings)/moves" 2>/dev/null)
      if [[ $(sums) == "$before" && -z $journal && ! -e "$scratch/drive-d/Moved Programs/Interrupt Check" ]]; then
        ok "the interrupted move ends whole, with no record left (rc=$rc)"
      else
        bad "after the interrupted move: rc=$rc journal=$journal err=$(tr -d '\r' <"$scratch/int.err" | tail -n2)"
      fi
    fi
  else
    bad "the move never reached its copy: $(tr -d '\r' <"$scratch/int.err")"
  fi
  kill -9 "$moving" 2>/dev/null
  touch "$release"
  wine reg delete "$key" /f >/dev/null 2>&1
  rm -rf "$program" "$release" "$release.copying" "$WINEPREFIX/dosdevices/d:"
fi
