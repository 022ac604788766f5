#!/usr/bin/env bash
# The walk cores of the lost-data scans against The Sleuth Kit on the same
# images, medians of RUNS interleaved runs (bench/medians.sh) and the ratios:
#   - the deleted MFT record scan (fsprobe scan records) of an NTFS image of
#     NTFS_FILES small files in 100 folders, every fifth deleted, made with
#     mkntfs and ntfs-3g (root and /dev/fuse; without them the shared
#     fixture ntfs-many.img), against ils and fls -r -d;
#   - the folder walk (fsprobe scan walk) of a FAT32 image of FAT_FILES files
#     in 100 folders made with mkfs.fat and mtools against fls -r;
#   - the inode scan (fsprobe scan inodes: the folder walk, then the inode
#     table) of an ext2 image of EXT2_FILES files in folders of 1,000 made
#     with mke2fs -d, every fourth file and a tenth of the folders removed
#     with debugfs, against ils -f ext2.
# Usage: bench/walkscan-compare.sh FSPROBE [ROW] (ROW records, walk or
# inodes; all by default). RUNS (default 3) rounds; OLD=another fsprobe is
# timed beside it and the listings of both compared (md5). The images stay
# in WORK (default /tmp/corvessa-walkscan-bench) for the next run.
set -euo pipefail
fsprobe=${1:?usage: walkscan-compare.sh FSPROBE [records|walk|inodes]}
row=${2:-all}
ntfs_files=${NTFS_FILES:-150000}
fat_files=${FAT_FILES:-100000}
ext2_files=${EXT2_FILES:-400000}
here=$(cd "$(dirname "$0")/.." && pwd)
fixtures=${CORVESSA_FIXTURES:-$here/../shared/fixtures}
[ -f "$fixtures/ntfs-many.img" ] || fixtures=$here/../../shared/fixtures
work=${WORK:-/tmp/corvessa-walkscan-bench}
mkdir -p "$work"
old=${OLD:-}
export MTOOLS_SKIP_CHECK=1
. "$here/bench/medians.sh"
ratio() { echo "scale=2; $1 / $2" | bc; }

# Times ours (and OLD) against the peers; prints the medians and ratios.
# compare LABEL "OURS-ARGS" "PEER-COMMAND"...
compare() {
  local label=$1 args=$2; shift 2
  local -a cmds=("\"$fsprobe\" $args")
  [ -n "$old" ] && cmds+=("\"$old\" $args")
  cmds+=("$@")
  local -a t
  mapfile -t t < <(medians "${cmds[@]}")
  local line="$label: fsprobe ${t[0]} s"
  local i=1
  if [ -n "$old" ]; then
    line+=", old ${t[1]} s"
    i=2
  fi
  local peer
  for peer in "$@"; do
    line+=", ${peer%% *} ${t[i]} s (ratio $(ratio "${t[0]}" "${t[i]}"))"
    i=$((i + 1))
  done
  echo "$line"
  if [ -n "$old" ]; then
    local a b
    a=$(eval "\"$fsprobe\" $args" | md5sum | cut -c1-32)
    b=$(eval "\"$old\" $args" | md5sum | cut -c1-32)
    [ "$a" = "$b" ] && echo "  listing md5 $a, the same as the old binary's" ||
      echo "  listing md5 $a, the old binary's $b: DIFFERENT"
  fi
}

make_ntfs() { # IMAGE FILES
  local img=$1 files=$2 mnt=$work/mnt
  mkdir -p "$mnt"
  rm -f "$img"
  truncate -s 1G "$img"
  mkntfs -q -F -f -L WALK -c 4096 "$img" >/dev/null 2>&1
  ntfs-3g "$img" "$mnt" || return 1
  python3 - "$mnt" "$files" <<'PY'
import os, sys
m, files = sys.argv[1], int(sys.argv[2])
per = files // 100
for d in range(100):
    os.mkdir(f"{m}/d{d:03d}")
    for i in range(per):
        with open(f"{m}/d{d:03d}/file-{i:05d}.txt", "w") as f:
            f.write(f"entry {d} {i}\n")
os.sync()
for d in range(100):
    for i in range(0, per, 5):
        os.remove(f"{m}/d{d:03d}/file-{i:05d}.txt")
PY
  sync
  umount "$mnt"
}

echo "load $(cut -d' ' -f1 /proc/loadavg); medians of $runs interleaved runs"

if [ "$row" = all ] || [ "$row" = records ]; then
  ntfs=$work/ntfs-$ntfs_files.img
  if [ ! -s "$ntfs" ] && ! make_ntfs "$ntfs" "$ntfs_files" 2>/dev/null; then
    rm -f "$ntfs"
    ntfs=$fixtures/ntfs-many.img
    echo "(no ntfs-3g mount here: the fixture ntfs-many.img)"
  fi
  compare "deleted MFT records ($(basename "$ntfs"))" "scan records '$ntfs'" "ils '$ntfs'" "fls -r -d '$ntfs'"
fi

if [ "$row" = all ] || [ "$row" = walk ]; then
  fat=$work/fat-$fat_files.img
  if [ ! -s "$fat" ]; then
    rm -rf "$work/src"
    mkdir -p "$work/src"
    per=$((fat_files / 100))
    for d in $(seq 1 100); do
      mkdir -p "$work/src/d$d"
      (cd "$work/src/d$d" && for i in $(seq 1 "$per"); do : > "f$i"; done)
    done
    mkfs.fat -C -F 32 "$fat" $((fat_files / 2 + 65536)) >/dev/null
    mcopy -s -i "$fat" "$work"/src/* ::/
    rm -rf "$work/src"
  fi
  compare "folder walk (FAT32, $fat_files files)" "scan walk '$fat'" "fls -r '$fat'"
fi

if [ "$row" = all ] || [ "$row" = inodes ]; then
  ext2=$work/ext2-$ext2_files.img
  if [ ! -s "$ext2" ]; then
    rm -rf "$work/src"
    dirs=$((ext2_files / 1000))
    for d in $(seq 1 "$dirs"); do
      mkdir -p "$work/src/d$d"
      (cd "$work/src/d$d" && for i in $(seq 1 1000); do echo "$d $i" > "f$i"; done)
    done
    mke2fs -q -t ext2 -O ^resize_inode -b 1024 -N $((ext2_files + 1000)) -d "$work/src" "$ext2" \
      $((ext2_files * 2 + 65536))
    rm -rf "$work/src"
    # Every fourth file goes; a tenth of the folders go whole.
    {
      for d in $(seq 1 "$dirs"); do for i in $(seq 1 4 1000); do echo "rm /d$d/f$i"; done; done
      for d in $(seq 5 $((dirs / 10 > 0 ? dirs / 10 : 1)) "$dirs"); do
        for i in $(seq 1 1000); do [ $((i % 4)) = 1 ] || echo "rm /d$d/f$i"; done
        echo "rmdir /d$d"
      done
    } > "$work/rm.cmd"
    debugfs -w -f "$work/rm.cmd" "$ext2" >/dev/null 2>&1
  fi
  compare "inode scan (ext2, $ext2_files files)" "scan inodes '$ext2'" "ils -f ext2 '$ext2'"
fi
