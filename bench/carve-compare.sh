#!/usr/bin/env bash
# The lost-data scan beside the carving peers on the same images (made by
# tools/bench/make-carve-images.sh with a seed): fsprobe carve over a drive
# of the table (free-cluster walk) and over the image (sector walk), photorec
# in scripted mode (freespace beside the cluster walk, wholespace beside the
# sector walk) and foremost -t all. Per tool and type (bench/carve-tally.py):
# files written, whole files (SHA-1 equal to an original's), whole+pad (an
# original followed by zeros to its cluster's end), bytes written; and each
# tool's MB/s (median of three runs) against cat of the image to /dev/null,
# fsprobe both without and with its files written. On the FAT32 image some
# originals lie fragmented between live files (counted apart); last, 256 MiB
# of random bytes.
# Usage: bench/carve-compare.sh [BUILD_DIR] [SEED] [SIZE_MIB]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
seed=${2:-1}
size=${3:-512}
fsprobe=$build/tools/fsprobe/fsprobe
[ -x "$fsprobe" ] || { echo "missing $fsprobe" >&2; exit 1; }
for t in photorec foremost mkfs.fat mcopy mkntfs ntfscp sox convert zip gcab soffice lame ffmpeg oggenc; do
  command -v $t >/dev/null || { echo "$t missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$(cd "$build" && pwd)
fsprobe=$build/tools/fsprobe/fsprobe
# photorec writes its log into the current folder.
cd "$work"
# One image at a time: each is made before its runs and removed after them.
CARVE_KINDS=none "$here/tools/bench/make-carve-images.sh" "$work/images" "$seed" "$size" >/dev/null

# Median of three runs of a command, in seconds; the output folder (the
# last argument of the command line given as OUT) is emptied before each.
median3() {
  local out=$1; shift
  local t a b c
  for i in 1 2 3; do
    [ -n "$out" ] && rm -rf "$out" && mkdir -p "$out"
    t[$i]=$(seconds "$@")
  done
  printf '%s\n' "${t[1]}" "${t[2]}" "${t[3]}" | sort -g | sed -n 2p
}

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

mbps() { echo "scale=1; $size / $1" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

for kind in fat32 ntfs; do
  img=$work/images/$kind.img
  CARVE_KINDS=$kind "$here/tools/bench/make-carve-images.sh" "$work/images" "$seed" "$size" >/dev/null
  cat "$img" > /dev/null
  cluster=$([ $kind = ntfs ] && echo 4096 || echo $(( ($size >= 512 ? 8 : 4) * 512 )))
  echo "== $kind image, $size MiB (seed $seed), $(ls "$work/images/originals" | wc -l) deleted files"
  t_cat=$(median3 "" cat "$img")
  printf "drive E type=3 image=\"%s\"\n" "$img" > "$work/drives.txt"
  o=$work/out
  # Without writing: the scan alone; with writing: the scan and the recovery.
  t_clusters=$(median3 "" env CORVESSA_DRIVES="$work/drives.txt" "$fsprobe" carve E:)
  t_sectors=$(median3 "" "$fsprobe" carve "$img")
  t_clusters_w=$(median3 "$o/clusters" env CORVESSA_DRIVES="$work/drives.txt" "$fsprobe" carve E: "$o/clusters")
  t_sectors_w=$(median3 "$o/sectors" "$fsprobe" carve "$img" "$o/sectors")
  t_pr_free=$(median3 "$o/pr-free" photorec /log /d "$o/pr-free/r" /cmd "$img" partition_none,fileopt,everything,enable,freespace,search)
  t_pr_whole=$(median3 "$o/pr-whole" photorec /log /d "$o/pr-whole/r" /cmd "$img" partition_none,fileopt,everything,enable,wholespace,search)
  t_foremost=$(median3 "" sh -c "rm -rf '$o/foremost'; foremost -Q -t all -i '$img' -o '$o/foremost'")
  # Per type: files written, whole (SHA-1 of an original), whole+pad (an
  # original followed by zeros to its cluster's end), bytes.
  # The fragmented originals (FAT32 only) are counted apart too.
  frag=()
  [ $kind = fat32 ] && [ -s "$work/images/fragmented.txt" ] && frag=(--fragmented "$work/images/fragmented.txt") &&
    echo "$(wc -l < "$work/images/fragmented.txt") originals fragmented"
  python3 "$here/bench/carve-tally.py" "$work/images/originals" "$cluster" "${frag[@]}" \
    clusters="$o/clusters" sectors="$o/sectors" photorec-f="$o/pr-free" photorec-w="$o/pr-whole" \
    foremost="$o/foremost"
  echo "MB/s (median of 3): cat $(mbps "$t_cat"), fsprobe clusters $(mbps "$t_clusters") (written $(mbps "$t_clusters_w")), fsprobe sectors $(mbps "$t_sectors") (written $(mbps "$t_sectors_w")), photorec freespace $(mbps "$t_pr_free"), photorec wholespace $(mbps "$t_pr_whole"), foremost $(mbps "$t_foremost")"
  echo "ratios: clusters/photorec-freespace $(ratio "$t_pr_free" "$t_clusters") (written $(ratio "$t_pr_free" "$t_clusters_w")), sectors/photorec-wholespace $(ratio "$t_pr_whole" "$t_sectors") (written $(ratio "$t_pr_whole" "$t_sectors_w")), sectors/foremost $(ratio "$t_foremost" "$t_sectors"), written/unwritten clusters $(ratio "$t_clusters_w" "$t_clusters") sectors $(ratio "$t_sectors_w" "$t_sectors")"
  rm -rf "$img" "$o"
done

# Random bytes: no zero sectors, no files; the sector walk beside photorec's
# wholespace search and foremost.
img=$work/random.img
python3 -c "
import random, sys
r = random.Random($seed)
for _ in range(256):
    sys.stdout.buffer.write(r.randbytes(1 << 20))" > "$img"
cat "$img" > /dev/null
o=$work/out
echo "== random bytes, 256 MiB (seed $seed)"
t_cat=$(median3 "" cat "$img")
t_sectors=$(median3 "" "$fsprobe" carve "$img")
t_pr_whole=$(median3 "$o/pr-whole" photorec /log /d "$o/pr-whole/r" /cmd "$img" partition_none,fileopt,everything,enable,wholespace,search)
t_foremost=$(median3 "" sh -c "rm -rf '$o/foremost'; foremost -Q -t all -i '$img' -o '$o/foremost'")
echo "finds: fsprobe $("$fsprobe" carve "$img" | wc -l), photorec $(find "$o/pr-whole" -type f ! -name report.xml | wc -l)"
size=256
echo "MB/s (median of 3): cat $(mbps "$t_cat"), fsprobe sectors $(mbps "$t_sectors"), photorec wholespace $(mbps "$t_pr_whole"), foremost $(mbps "$t_foremost")"
echo "ratios: sectors/photorec-wholespace $(ratio "$t_pr_whole" "$t_sectors"), sectors/foremost $(ratio "$t_foremost" "$t_sectors")"
rm -rf "$img" "$o"
