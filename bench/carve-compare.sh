#!/usr/bin/env bash
# The lost-data scan beside the carving peers on the same images (made by
# tools/bench/make-carve-images.sh with a seed): fsprobe carve over a drive
# of the table (free-cluster walk) and over the image (sector walk), photorec
# in scripted mode (freespace beside the cluster walk, wholespace beside the
# sector walk), foremost -t all and scalpel (the configuration's types that
# foremost also knows, enabled). Per tool and type: files found, files whose
# SHA-1 equals an original's, bytes recovered; and each tool's MB/s against
# cat of the image to /dev/null.
# Usage: bench/carve-compare.sh [BUILD_DIR] [SEED] [SIZE_MIB]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
seed=${2:-1}
size=${3:-1024}
fsprobe=$build/tools/fsprobe/fsprobe
[ -x "$fsprobe" ] || { echo "missing $fsprobe" >&2; exit 1; }
for t in photorec foremost scalpel mkfs.fat mcopy mkntfs ntfscp sox convert zip gcab soffice lame ffmpeg oggenc; do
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
(cd "$work/images/originals" && sha1sum * | cut -d' ' -f1 | sort -u) > "$work/original.sha1"

# Per type (lower-case extension): found, SHA-1 equal to an original, bytes.
tally() {
  local tool=$1 dir=$2
  find "$dir" -type f ! -name report.xml ! -name audit.txt ! -name '*.log' -print0 |
    xargs -0 -r sha1sum | while read -r sum path; do
      ext=${path##*.}; ext=${ext,,}; [ "$ext" = "$path" ] && ext=-
      echo "$ext $sum $(stat -c %s "$path")"
    done | awk -v tool="$tool" -v list="$work/original.sha1" '
      BEGIN { while ((getline s < list) > 0) orig[s] = 1 }
      { found[$1]++; bytes[$1] += $3; if ($2 in orig) same[$1]++ }
      END { for (t in found) printf "%-10s %-6s %6d %6d %12d\n", tool, t, found[t], same[t], bytes[t] }' | sort
}

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

mbps() { echo "scale=1; $size / $1" | bc -l; }

for kind in fat32 ntfs; do
  img=$work/images/$kind.img
  CARVE_KINDS=$kind "$here/tools/bench/make-carve-images.sh" "$work/images" "$seed" "$size" >/dev/null
  cat "$img" > /dev/null
  echo "== $kind image, $size MiB (seed $seed)"
  t_cat=$(seconds cat "$img")
  printf "drive E type=3 image=\"%s\"\n" "$img" > "$work/drives.txt"
  rm -rf "$work/out"; mkdir -p "$work/out/clusters" "$work/out/sectors" "$work/out/pr-free" "$work/out/pr-whole"
  t_clusters=$(CORVESSA_DRIVES=$work/drives.txt seconds "$fsprobe" carve E: "$work/out/clusters")
  t_sectors=$(seconds "$fsprobe" carve "$img" "$work/out/sectors")
  t_pr_free=$(seconds photorec /log /d "$work/out/pr-free/r" /cmd "$img" partition_none,fileopt,everything,enable,freespace,search)
  t_pr_whole=$(seconds photorec /log /d "$work/out/pr-whole/r" /cmd "$img" partition_none,fileopt,everything,enable,wholespace,search)
  t_foremost=$(seconds foremost -Q -t all -i "$img" -o "$work/out/foremost")
  sed -e 's/^#[[:space:]]*\(\(gif\|jpg\|png\|bmp\|zip\|wav\|pdf\|doc\|htm\)[[:space:]]\)/\1/' /etc/scalpel/scalpel.conf > "$work/scalpel.conf"
  t_scalpel=$(seconds scalpel -c "$work/scalpel.conf" -o "$work/out/scalpel" "$img")
  echo "tool       type    found  sha1=     bytes"
  tally clusters "$work/out/clusters"
  tally sectors "$work/out/sectors"
  tally photorec-f "$work/out/pr-free"
  tally photorec-w "$work/out/pr-whole"
  tally foremost "$work/out/foremost"
  tally scalpel "$work/out/scalpel"
  echo "MB/s: cat $(mbps "$t_cat"), fsprobe clusters $(mbps "$t_clusters"), fsprobe sectors $(mbps "$t_sectors"), photorec freespace $(mbps "$t_pr_free"), photorec wholespace $(mbps "$t_pr_whole"), foremost $(mbps "$t_foremost"), scalpel $(mbps "$t_scalpel")"
  echo "ratios: clusters/photorec-freespace $(echo "scale=2; $t_pr_free / $t_clusters" | bc -l), sectors/photorec-wholespace $(echo "scale=2; $t_pr_whole / $t_sectors" | bc -l), clusters/cat $(echo "scale=2; $t_cat / $t_clusters" | bc -l), sectors/cat $(echo "scale=2; $t_cat / $t_sectors" | bc -l)"
  rm -rf "$img" "$work/out"
done
