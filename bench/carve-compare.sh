#!/usr/bin/env bash
# The lost-data scan beside the carving peers on the same images (made by
# tools/bench/make-carve-images.sh with a seed): fsprobe carve over a drive
# of the table (free-cluster walk) and over the image (sector walk), photorec
# in scripted mode (freespace beside the cluster walk, wholespace beside the
# sector walk) and foremost -t all. Per tool and type (bench/carve-tally.py):
# files written, whole files (SHA-1 equal to an original's), whole+pad (an
# original followed by zeros to its cluster's end), files holding an
# original whole at their start, bytes written; and each tool's MB/s
# (medians of RUNS, default 3, the tools taking turns through
# bench/medians.sh) against cat of the image to /dev/null,
# fsprobe both without and with its files written. Beside the written runs,
# cp -a of the files each wrote: the written/unwritten ratio a recovery
# would reach if writing its files cost no more than copying them. On the
# FAT32 image some originals lie fragmented between live files (counted
# apart); last, 256 MiB of random bytes. The load average is printed first.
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

source "$here/bench/medians.sh"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
# Output folders by command number, emptied (untimed) before each run.
declare -a outs=()
medians_before() {
  [ -z "${outs[$1]:-}" ] || { rm -rf "${outs[$1]}" && mkdir -p "${outs[$1]}"; }
}

mbps() { echo "scale=1; $size / $1" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

for kind in fat32 ntfs; do
  img=$work/images/$kind.img
  CARVE_KINDS=$kind "$here/tools/bench/make-carve-images.sh" "$work/images" "$seed" "$size" >/dev/null
  cat "$img" > /dev/null
  cluster=$([ $kind = ntfs ] && echo 4096 || echo $(( ($size >= 512 ? 8 : 4) * 512 )))
  echo "== $kind image, $size MiB (seed $seed), $(ls "$work/images/originals" | wc -l) deleted files"
  printf "drive E type=3 image=\"%s\"\n" "$img" > "$work/drives.txt"
  o=$work/out
  # Without writing: the scan alone; with writing: the scan and the
  # recovery. The tools take turns, round after round.
  # The copies take the files the written runs of the same round made.
  outs=("" "" "" "$o/clusters" "$o/sectors" "$o/cp-clusters" "$o/cp-sectors" "$o/pr-free" "$o/pr-whole" "$o/foremost")
  mapfile -t t < <(medians "cat '$img'" \
    "env CORVESSA_DRIVES='$work/drives.txt' '$fsprobe' carve E:" \
    "'$fsprobe' carve '$img'" \
    "env CORVESSA_DRIVES='$work/drives.txt' '$fsprobe' carve E: '$o/clusters'" \
    "'$fsprobe' carve '$img' '$o/sectors'" \
    "cp -a '$o/clusters/.' '$o/cp-clusters'" \
    "cp -a '$o/sectors/.' '$o/cp-sectors'" \
    "photorec /log /d '$o/pr-free/r' /cmd '$img' partition_none,fileopt,everything,enable,freespace,search" \
    "photorec /log /d '$o/pr-whole/r' /cmd '$img' partition_none,fileopt,everything,enable,wholespace,search" \
    "foremost -Q -t all -i '$img' -o '$o/foremost'")
  t_cat=${t[0]} t_clusters=${t[1]} t_sectors=${t[2]} t_clusters_w=${t[3]} t_sectors_w=${t[4]}
  t_cp_clusters=${t[5]} t_cp_sectors=${t[6]} t_pr_free=${t[7]} t_pr_whole=${t[8]} t_foremost=${t[9]}
  outs=()
  # Per type: files written, whole (SHA-1 of an original), whole+pad (an
  # original followed by zeros to its cluster's end), holding an original
  # whole at their start, bytes.
  # The fragmented originals (FAT32 only) are counted apart too.
  frag=()
  [ $kind = fat32 ] && [ -s "$work/images/fragmented.txt" ] && frag=(--fragmented "$work/images/fragmented.txt") &&
    echo "$(wc -l < "$work/images/fragmented.txt") originals fragmented"
  python3 "$here/bench/carve-tally.py" "$work/images/originals" "$cluster" "${frag[@]}" \
    clusters="$o/clusters" sectors="$o/sectors" photorec-f="$o/pr-free" photorec-w="$o/pr-whole" \
    foremost="$o/foremost"
  echo "MB/s (median of $runs, interleaved): cat $(mbps "$t_cat"), fsprobe clusters $(mbps "$t_clusters") (written $(mbps "$t_clusters_w")), fsprobe sectors $(mbps "$t_sectors") (written $(mbps "$t_sectors_w")), photorec freespace $(mbps "$t_pr_free"), photorec wholespace $(mbps "$t_pr_whole"), foremost $(mbps "$t_foremost")"
  echo "ratios: clusters/photorec-freespace $(ratio "$t_pr_free" "$t_clusters") (written $(ratio "$t_pr_free" "$t_clusters_w")), sectors/photorec-wholespace $(ratio "$t_pr_whole" "$t_sectors") (written $(ratio "$t_pr_whole" "$t_sectors_w")), sectors/foremost $(ratio "$t_foremost" "$t_sectors"), written/unwritten clusters $(ratio "$t_clusters_w" "$t_clusters") sectors $(ratio "$t_sectors_w" "$t_sectors")"
  echo "cp -a of the written files: clusters $t_cp_clusters s ($(find "$o/clusters" -type f | wc -l) files), sectors $t_cp_sectors s; (unwritten + cp -a)/unwritten clusters $(ratio "$(echo "$t_clusters + $t_cp_clusters" | bc -l)" "$t_clusters") sectors $(ratio "$(echo "$t_sectors + $t_cp_sectors" | bc -l)" "$t_sectors")"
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
outs=("" "" "$o/pr-whole" "$o/foremost")
mapfile -t t < <(medians "cat '$img'" "'$fsprobe' carve '$img'" \
  "photorec /log /d '$o/pr-whole/r' /cmd '$img' partition_none,fileopt,everything,enable,wholespace,search" \
  "foremost -Q -t all -i '$img' -o '$o/foremost'")
t_cat=${t[0]} t_sectors=${t[1]} t_pr_whole=${t[2]} t_foremost=${t[3]}
outs=()
echo "finds: fsprobe $("$fsprobe" carve "$img" | wc -l), photorec $(find "$o/pr-whole" -type f ! -name report.xml | wc -l)"
size=256
echo "MB/s (median of $runs, interleaved): cat $(mbps "$t_cat"), fsprobe sectors $(mbps "$t_sectors"), photorec wholespace $(mbps "$t_pr_whole"), foremost $(mbps "$t_foremost")"
echo "ratios: sectors/photorec-wholespace $(ratio "$t_pr_whole" "$t_sectors"), sectors/foremost $(ratio "$t_foremost" "$t_sectors")"
rm -rf "$img" "$o"
