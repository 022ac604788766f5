#!/usr/bin/env bash
# The cluster scans against their peers on the same images, wall time of
# each (median of RUNS) and the ratio:
#   - the lost-folder cluster scan (fsprobe scan clusters, one pump per
#     cluster) of a SIZE_GIB GiB FAT32 image made with mkfs.fat and filled
#     with mtools (random files, some folder trees removed with mdeltree)
#     against cat of the image: clusters/s and MB/s of both;
#   - the raw signature scan (fsprobe scan signatures, one pump per sector)
#     of a RAW_GIB GiB image no file system claims (a FAT32 image of JPEG,
#     PNG, ZIP and PDF files with its boot sector zeroed) against PhotoRec's
#     scripted run over the same image and types, and against PhotoRec
#     with all its types enabled (our scan asks every recogniser it has).
# SIZE_GIB 0 leaves the cluster scan out.
# Usage: bench/clusterscan-compare.sh FSPROBE [SIZE_GIB] [RAW_GIB] [RUNS]
# FSPROBE a release build's fsprobe; the images go to a scratch folder that
# is removed at the end.
set -euo pipefail
fsprobe=${1:?usage: clusterscan-compare.sh FSPROBE [SIZE_GIB] [RAW_GIB] [RUNS]}
fsprobe=$(cd "$(dirname "$fsprobe")" && pwd)/$(basename "$fsprobe")
size=${2:-4}
raw=${3:-1}
runs=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() { # command...
  local s e
  s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
  echo "$e - $s" | bc
}
med() { for i in $(seq "$runs"); do timeit "$@"; done | median; }

# FAT32 of SIZE GiB, 32 KiB clusters, about three quarters filled.
if [ "$size" -gt 0 ]; then
img=$work/fat.img
mkfs.fat -C -F 32 -s 64 "$img" $(( size * 1024 * 1024 )) >/dev/null
head -c $(( 64 * 1024 * 1024 )) /dev/urandom > "$work/blob"
echo x > "$work/x.txt"
for t in 1 2 3 4; do
  mmd -i "$img" ::/t$t ::/t$t/a ::/t$t/a/b
  for i in $(seq 1 50); do mcopy -i "$img" "$work/x.txt" ::/t$t/a/b/f$i.txt; done
done
for i in $(seq 1 $(( size * 12 ))); do mcopy -i "$img" "$work/blob" ::/blob$i.bin; done
mdeltree -i "$img" ::/t1 ::/t2
rm -f "$work/blob"
clusters=$("$fsprobe" info "$img" | awk '$1=="cluster_size"{c=$2} $1=="total_sectors"{s=$2} END {print int(s*512/c)}')
bytes=$(stat -c %s "$img")
cat "$img" > /dev/null
a=$(med "$fsprobe" scan clusters "$img")
b=$(med cat "$img")
printf 'cluster scan (FAT32, %s GiB, %s clusters): ours %.3f s (%.0f clusters/s, %.0f MB/s)  cat %.3f s (%.0f MB/s)  ratio of MB/s %s\n' \
  "$size" "$clusters" "$a" "$(echo "$clusters / $a" | bc -l)" "$(echo "$bytes / $a / 1000000" | bc -l)" \
  "$b" "$(echo "$bytes / $b / 1000000" | bc -l)" "$(echo "scale=3; $b / $a" | bc)"
rm -f "$img"
fi

# RAW GiB without a file system: pictures, archives and PDFs, boot sector zeroed.
img=$work/raw.img
mkfs.fat -C -F 32 -s 8 "$img" $(( raw * 1024 * 1024 )) >/dev/null
mkdir -p "$work/files"
for i in $(seq 1 20); do
  convert -size $(( 200 + i * 10 ))x$(( 150 + i * 10 )) plasma:fractal "$work/files/p$i.jpg"
  convert -size $(( 100 + i * 5 ))x100 gradient:red-blue "$work/files/q$i.png"
done
(cd "$work/files" && zip -q z.zip p1.jpg q1.png)
echo "text for a pdf" > "$work/files/t.txt"
if command -v soffice >/dev/null; then
  (cd "$work/files" && timeout 300 soffice -env:UserInstallation=file://$work/lo --headless --convert-to pdf t.txt >/dev/null 2>&1 || true)
fi
head -c $(( 4 * 1024 * 1024 )) /dev/urandom > "$work/files/noise.bin"
for round in $(seq 1 $(( raw * 40 ))); do
  for f in "$work"/files/*.jpg "$work"/files/*.png "$work"/files/*.zip "$work"/files/*.pdf "$work/files/noise.bin"; do
    [ -f "$f" ] && mcopy -i "$img" "$f" "::/r${round}_$(basename "$f")"
  done
done 2>/dev/null || true
dd if=/dev/zero of="$img" bs=512 count=1 conv=notrunc 2>/dev/null
# PhotoRec writes its log into the folder it runs in.
cd "$work"
photo() { rm -rf "$work/pr"*; photorec /log /d "$work/pr" /cmd "$img" \
  partition_none,fileopt,everything,disable,jpg,enable,png,enable,zip,enable,pdf,enable,search; }
photoall() { rm -rf "$work/pr"*; photorec /log /d "$work/pr" /cmd "$img" partition_none,fileopt,everything,enable,search; }
a=$(med "$fsprobe" scan signatures "$img")
b=$(med photo)
c=$(med photoall)
ours=$("$fsprobe" scan signatures "$img" | awk -F'\t' '$1=="found"{n[tolower($2)]++} END {for (t in n) printf "%s %d  ", t, n[t]}')
photo >/dev/null 2>&1
theirs=$(find "$work"/pr.* -type f 2>/dev/null | awk -F. '{n[$NF]++} END {for (t in n) if (t!="xml") printf "%s %d  ", t, n[t]}')
printf 'signature scan (%s GiB, no file system): ours %.3f s  photorec (4 types) %.3f s  ratio %s  photorec (all types) %.3f s  ratio %s\n' \
  "$raw" "$a" "$b" "$(echo "scale=3; $a / $b" | bc)" "$c" "$(echo "scale=3; $a / $c" | bc)"
echo "  finds ours:     $ours"
echo "  finds photorec: $theirs"
