#!/bin/sh
# The cluster examination and the sector save over a 1 GiB FAT32 image (4 KiB
# clusters, files and folders copied by mtools, folders removed by mdeltree):
#   fsprobe examine over every cluster, against dd reading the data area
#     with one read per cluster (clusters/s);
#   fsprobe save of the whole image in image mode, against dd copying it,
#     and in hex mode, against xxd -u (MB/s of source data).
# One run each (the hex outputs are ~5 GB); the outputs are removed at once.
#
#   tools/bench/examine-save.sh [FSPROBE]
#
# FSPROBE defaults to the release build (cmake --preset release &&
# cmake --build --preset release --target fsprobe).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
fsprobe=${1:-$here/build/release/tools/fsprobe/fsprobe}
[ -x "$fsprobe" ] || { echo "fsprobe not found: $fsprobe" >&2; exit 2; }
for tool in mkfs.fat mcopy mdeltree fsstat dd xxd; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
img=$work/fat32.img
m() { MTOOLS_SKIP_CHECK=1 "$@" >/dev/null; }
mkfs.fat -C -F 32 -s 8 "$img" $((1024 * 1024)) >/dev/null
mkdir -p "$work/src/keep" "$work/src/gone"
head -c 600M /dev/urandom > "$work/src/big.bin"
for i in $(seq 1 200); do head -c 65536 /dev/urandom > "$work/src/keep/k$i.bin"; done
for i in $(seq 1 200); do head -c 65536 /dev/urandom > "$work/src/gone/g$i.bin"; done
m mcopy -s -i "$img" "$work"/src/* ::/
m mdeltree -i "$img" ::/gone
rm -rf "$work/src"

now() { date +%s.%N; }
rate() { awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.1f", n / (b - a) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

area=$(fsstat "$img" | awk '/Cluster Area:/ { print $4 }')
clusters=$(( ($(stat -c %s "$img") / 512 - area) / 8 ))

# Both sides of every pair read the image from the page cache.
warm() { cat "$img" > /dev/null; }
warm
t0=$(now); "$fsprobe" examine "$img" > "$work/examine.txt"; t1=$(now)
warm
t2=$(now); dd if="$img" of=/dev/null bs=4096 skip=$((area / 8)) count=$clusters 2>/dev/null; t3=$(now)
ex=$(rate $clusters $t0 $t1); dr=$(rate $clusters $t2 $t3)
echo "examine: $(wc -l < "$work/examine.txt") records; fsprobe $ex clusters/s, dd $dr clusters/s, ratio $(ratio $ex $dr)"

mb=$(( $(stat -c %s "$img") / 1048576 ))
last=$(( $(stat -c %s "$img") / 512 - 1 ))
warm
t0=$(now); "$fsprobe" save "$img" 0-$last "$work/out.bin" 2>/dev/null; t1=$(now)
coded=$(stat -c %s "$work/out.bin"); rm -f "$work/out.bin"
warm
t2=$(now); dd if="$img" of="$work/out.dd" bs=1M 2>/dev/null; t3=$(now); rm -f "$work/out.dd"
sv=$(rate $mb $t0 $t1); dd2=$(rate $mb $t2 $t3)
echo "save image: $mb MB into $((coded / 1048576)) MB; fsprobe $sv MB/s, dd $dd2 MB/s, ratio $(ratio $sv $dd2)"

warm
t0=$(now); "$fsprobe" save "$img" 0-$last "$work/out.hex" --hex 2>/dev/null; t1=$(now); rm -f "$work/out.hex"
warm
t2=$(now); xxd -u "$img" > "$work/out.xxd"; t3=$(now); rm -f "$work/out.xxd"
hx=$(rate $mb $t0 $t1); xx=$(rate $mb $t2 $t3)
echo "save hex: fsprobe $hx MB/s, xxd -u $xx MB/s, ratio $(ratio $hx $xx)"
