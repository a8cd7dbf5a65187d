# NTFS images read without mounting: `analyze-image` against the same folders
# of the image mounted by ntfs-3g, and against images broken as disks break.
ntfs=$scratch/ntfs
ntfs_img=$ntfs/test.img
ntfs_mnt=$ntfs/mnt
ntfs_check=$(dirname "${BASH_SOURCE[0]}")/../ntfs/check.py
mkdir -p "$ntfs"

# The mount must go before cli.sh's own exit trap removes the scratch folder.
ntfs_unmount() { mountpoint -q "$ntfs_mnt" 2>/dev/null && umount "$ntfs_mnt"; }
ntfs_trap=$(trap -p EXIT)
ntfs_trap=${ntfs_trap#"trap -- '"}
ntfs_trap=${ntfs_trap%"' EXIT"}
trap "ntfs_unmount; $ntfs_trap" EXIT

if [[ $cmd == wine* ]]; then
  host_path() { echo "Z:${1//\//\\}"; }
  any_sep=--any-separator
else
  host_path() { echo "$1"; }
  any_sep=""
fi

# image ARGS...: `analyze-image` with a time limit; sets out, err and rc, and
# writes the answer to $ntfs/answer.json.
image() {
  timeout 20 $cmd analyze-image "$@" >"$ntfs/answer.json" 2>"$scratch/err"
  rc=$?
  tr -d '\r' <"$ntfs/answer.json" >"$ntfs/answer.tmp" && mv "$ntfs/answer.tmp" "$ntfs/answer.json"
  out=$(cat "$ntfs/answer.json")
  err=$(tr -d '\r' <"$scratch/err" | grep -v -e '^it looks like wine32' -e '^multiarch needs' -e '^execute "dpkg' -e '^apt-get install wine32')
}
# ended_cleanly WHAT: the last run neither hung nor died of a signal.
ended_cleanly() {
  if ((rc == 124)); then
    bad "$1: still running after 20 seconds"
  elif ((rc > 128)); then
    bad "$1: ended by signal $((rc - 128)), err=$err"
  else
    return 0
  fi
  return 1
}
# matches LABEL CHECK ARGS...: the last run answered, as check.py CHECK ARGS expects.
matches() {
  local label=$1 diff
  shift
  if ended_cleanly "$label" && [[ $rc == 0 ]]; then
    diff=$(python3 "$ntfs_check" "$@" $any_sep 2>&1) && ok "$label" || bad "$label: $diff"
  else
    bad "$label: rc=$rc err=$err"
  fi
}
# refused WHAT: the last run failed with a message and no answer.
refused() {
  ended_cleanly "$1" || return 0
  [[ $rc != 0 && -n $err && -z $out ]] && ok "$1: refused ($err)" || bad "$1: rc=$rc out=${out:0:200} err=$err"
}
# refused_or_partial WHAT: a failure with a message, or an answer that says it is not whole.
refused_or_partial() {
  ended_cleanly "$1" || return 0
  if [[ $rc != 0 ]]; then
    [[ -n $err ]] && ok "$1: refused ($err)" || bad "$1: rc=$rc with no message"
  elif python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])).get("partial") is not True)' "$ntfs/answer.json" 2>/dev/null; then
    ok "$1: a partial answer"
  else
    bad "$1: rc=0 and an answer not marked partial: ${out:0:200}"
  fi
}

"$(dirname "${BASH_SOURCE[0]}")/../ntfs/make-image" "$ntfs_img" "$ntfs_mnt" >"$ntfs/make.log" 2>&1
made=$?
if ((made == 77)); then
  echo "  skipped: NTFS image checks ($(tail -n1 "$ntfs/make.log"))"
elif ((made != 0)); then
  bad "make-image: rc=$made $(tail -n3 "$ntfs/make.log")"
else
  img=$(host_path "$ntfs_img")
  deep=deep
  for i in 0 1 2 3 4 5 6 7; do deep+=/a-rather-long-folder-name-to-make-the-path-long-0$i; done
  # FOLDER as a user writes it, with either separator, with or without the leading one.
  folders=("" /nested many '\links' 'nested\level1\level2' /manylinks unicode "$deep" /junction
    compressed /streams sparse /fragmented /deleted)
  # The program's command line under Wine passes through the Windows code page.
  [[ $cmd == wine* ]] || folders+=("unicode/Ünïcödé-目录-🎉")
  largest_in=("" /nested many '\links' /manylinks unicode "$deep" /junction)

  # expect FOLDER: the answers over the mount for FOLDER, rooted at "/", in
  # $ntfs/expected.json (AnalyzeFolder) and $ntfs/expected-largest.json.
  expect() {
    local folder=${1//\\//}
    folder=/${folder#/}
    if [[ $cmd == wine* ]]; then
      # Wine cannot reach into a FUSE mount the way Windows reaches a drive: walk it instead.
      python3 "$ntfs_check" walk "$ntfs_mnt" "$folder" >"$ntfs/expected.json"
      cp "$ntfs/expected.json" "$ntfs/expected-largest.json"
      return
    fi
    local arg
    arg=$(python3 -c 'import json, sys; print(json.dumps(sys.argv[1].rstrip("/"), ensure_ascii=False))' "$ntfs_mnt$folder")
    $cmd call AnalyzeFolder "$arg" >"$ntfs/oracle.json" 2>"$ntfs/oracle.err" &&
      python3 "$ntfs_check" normalize "$ntfs/oracle.json" "$ntfs_mnt" >"$ntfs/expected.json" &&
      $cmd call LargestFiles "$arg" >"$ntfs/oracle.json" 2>>"$ntfs/oracle.err" &&
      python3 "$ntfs_check" normalize "$ntfs/oracle.json" "$ntfs_mnt" >"$ntfs/expected-largest.json"
  }

  for folder in "${folders[@]}"; do
    label="analyze-image ${folder:-(root)}"
    if ! expect "$folder"; then
      bad "$label: the mounted image's answer: $(cat "$ntfs/oracle.err")"
      continue
    fi
    # Kept for the damaged images below.
    [[ -z $folder ]] && cp "$ntfs/expected.json" "$ntfs/expected-root.json"
    [[ $folder == /nested ]] && cp "$ntfs/expected.json" "$ntfs/expected-nested.json"
    if [[ -z $folder ]]; then image "$img"; else image "$img" "$folder"; fi
    matches "$label" folder "$ntfs/expected.json" "$ntfs/answer.json"
    for want in "${largest_in[@]}"; do
      [[ $want == "$folder" ]] || continue
      label="analyze-image ${folder:-(root)} --largest 20"
      if [[ -z $folder ]]; then image "$img" --largest 20; else image "$img" "$folder" --largest 20; fi
      matches "$label" largest "$ntfs/expected-largest.json" "$ntfs/answer.json" 20
    done
  done
  # The default number of files is LargestFiles' own.
  image "$img" many --largest
  [[ $rc == 0 ]] && n=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["files"]))' "$ntfs/answer.json" 2>/dev/null)
  [[ $rc == 0 && ${n:-} == 50 ]] && ok "analyze-image --largest: 50 files by default" || bad "analyze-image --largest default: rc=$rc n=${n:-} err=$err"

  image "$img" /no/such/folder
  refused "analyze-image of a folder the image does not hold"
  image "$img" /readme.txt
  refused "analyze-image of a file, not a folder"
  image "$(host_path "$ntfs/missing.img")"
  refused "analyze-image of a missing image"
  head -c 4M /dev/urandom >"$ntfs/random.img"
  image "$(host_path "$ntfs/random.img")"
  refused "analyze-image of random bytes"

  ntfs_unmount
  head -c 1M "$ntfs_img" >"$ntfs/cut.img"
  image "$(host_path "$ntfs/cut.img")"
  refused_or_partial "analyze-image of the image's first MiB"
  head -c $(($(stat -c %s "$ntfs_img") / 2)) "$ntfs_img" >"$ntfs/half.img"
  image "$(host_path "$ntfs/half.img")"
  refused_or_partial "analyze-image of half the image"

  cp "$ntfs_img" "$ntfs/past.img"
  python3 "$ntfs_check" mft-past-end "$ntfs/past.img"
  image "$(host_path "$ntfs/past.img")"
  refused "analyze-image of an image whose \$MFT lies past its end"

  # One file record broken: that file alone is missing, and the answer says so.
  cp "$ntfs_img" "$ntfs/broken.img"
  victim=/nested/level1/victim-q7z.txt
  if python3 "$ntfs_check" corrupt-record "$ntfs/broken.img" victim-q7z.txt >/dev/null; then
    python3 "$ntfs_check" drop "$ntfs/expected-root.json" "$victim" 321 >"$ntfs/expected.json"
    image "$(host_path "$ntfs/broken.img")"
    if ended_cleanly "broken record, root" && [[ $rc == 0 ]]; then
      diff=$(python3 "$ntfs_check" folder "$ntfs/expected.json" "$ntfs/answer.json" --damaged $any_sep 2>&1) &&
        ok "analyze-image with a broken file record: the root less that file" || bad "broken record, root: $diff"
    else
      bad "broken record, root: rc=$rc err=$err"
    fi
    python3 "$ntfs_check" drop "$ntfs/expected-nested.json" "$victim" 321 >"$ntfs/expected.json"
    image "$(host_path "$ntfs/broken.img")" nested
    if ended_cleanly "broken record, /nested" && [[ $rc == 0 ]]; then
      diff=$(python3 "$ntfs_check" folder "$ntfs/expected.json" "$ntfs/answer.json" --damaged $any_sep 2>&1) &&
        ok "analyze-image with a broken file record: its folder less that file" || bad "broken record, /nested: $diff"
    else
      bad "broken record, /nested: rc=$rc err=$err"
    fi
  else
    bad "could not find the file record to break"
  fi

  # Clusters of 128 KiB and more, which the boot sector gives as a power of
  # two of sectors; with 4096-byte sectors, records of 4 KiB. Small images of
  # a few files each, the least mkntfs makes with such clusters.
  for geometry in "131072 512 8" "262144 4096 8" "2097152 512 64"; do
    read -r cluster sector size <<<"$geometry"
    gimg=$ntfs/clusters-$cluster.img
    what="$((cluster / 1024)) KiB clusters, $sector-byte sectors"
    if ! "$(dirname "${BASH_SOURCE[0]}")/../ntfs/make-image" --small --size "$size" --cluster "$cluster" \
      --sector "$sector" "$gimg" "$ntfs_mnt" >"$ntfs/make.log" 2>&1; then
      bad "make-image, $what: $(tail -n3 "$ntfs/make.log")"
      continue
    fi
    for folder in nested ""; do
      label="analyze-image ${folder:-(root)}, $what"
      if ! expect "$folder"; then
        bad "$label: the mounted image's answer: $(cat "$ntfs/oracle.err")"
        continue
      fi
      if [[ -z $folder ]]; then image "$(host_path "$gimg")"; else image "$(host_path "$gimg")" "$folder"; fi
      matches "$label" folder "$ntfs/expected.json" "$ntfs/answer.json"
    done
    # The last `expect`, the root's, left the mount's largest files.
    image "$(host_path "$gimg")" --largest 20
    matches "analyze-image (root) --largest 20, $what" largest "$ntfs/expected-largest.json" "$ntfs/answer.json" 20
    ntfs_unmount
  done

  # A block device reads as the image it holds: a loop device, where this machine gives one.
  if [[ $cmd != wine* ]] && loop=$(losetup -f --show -r "$ntfs/clusters-131072.img" 2>/dev/null); then
    image "$ntfs/clusters-131072.img"
    want=$out
    image "$loop"
    losetup -d "$loop"
    [[ $rc == 0 && -n $want && $out == "$want" ]] && ok "analyze-image of a block device" ||
      bad "analyze-image of a block device: rc=$rc err=$err"
  fi
fi
ntfs_unmount
trap "$ntfs_trap" EXIT
