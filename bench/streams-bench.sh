#!/bin/bash
# Times the stream commands side by side with their peers on one FAT32 image
# holding a 1 GiB file whose last bytes are a pattern, page cache warm (each
# command runs once before it is timed): fsprobe find against icat | grep -c
# -F, the entry stream (bench/EntryStreamBench) against icat, and fsprobe
# free against blkls. Prints MB/s and the ratios. Needs a release build
# (BUILD, default build/release) with fsprobe and the benchmarks.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-streams-bench}
export MTOOLS_SKIP_CHECK=1
mkdir -p "$work"
cd "$work"
pattern=CORVESSA-PATTERN-AT-THE-END
if [ ! -s fat32.img ]; then
  head -c $((1 << 30)) /dev/urandom > big.bin
  printf '%s' "$pattern" | dd of=big.bin bs=1 seek=$(((1 << 30) - ${#pattern})) conv=notrunc status=none
  mkfs.fat -C -F 32 fat32.img $((2200 * 1024)) > /dev/null
  mcopy -i fat32.img big.bin ::/
  rm -f big.bin
fi
fsprobe="$build/tools/fsprobe/fsprobe"
id=$("$fsprobe" ls fat32.img | awk -F'\t' '$5 == "big.bin" {print $1}')
inode=$(fls -p fat32.img | awk -F'\t' '$2 == "big.bin" {split($1, a, " "); sub(":", "", a[2]); print a[2]}')
hex=$(printf '%s' "$pattern" | xxd -p | tr -d '\n')
mib=1024

seconds() { # command...: wall seconds of the second of two runs
  "$@" > /dev/null 2>&1
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  t1=$(date +%s.%N)
  echo "$t0 $t1" | awk '{printf "%.3f", $2 - $1}'
}
rate() { echo "$1 $2" | awk '{printf "%.0f", $1 / $2}'; }

find_s=$(seconds "$fsprobe" find fat32.img "$id" "$hex")
grep_s=$(seconds sh -c "icat fat32.img $inode | grep -c -F '$pattern'")
icat_s=$(seconds sh -c "icat fat32.img $inode > /dev/null")
free_bytes=$("$fsprobe" free fat32.img | wc -c)
free_s=$(seconds "$fsprobe" free fat32.img)
blkls_s=$(seconds blkls fat32.img)
stream=$(CORVESSA_BENCH_IMAGE="$work/fat32.img" "$build/bench/EntryStreamBench" --benchmark_filter=EntryStreamRead \
  --benchmark_format=csv 2> /dev/null | awk -F, '/EntryStreamRead/ {printf "%.0f", $6 / 1048576}')
free_mb=$(echo "$free_bytes" | awk '{printf "%.0f", $1 / 1048576}')

echo "fsprobe find        $(rate $mib "$find_s") MB/s   icat | grep -c -F  $(rate $mib "$grep_s") MB/s   ratio $(echo "$grep_s $find_s" | awk '{printf "%.2f", $1 / $2}')"
echo "entry stream        $stream MB/s   icat               $(rate $mib "$icat_s") MB/s   ratio $(echo "$stream $mib $icat_s" | awk '{printf "%.2f", $1 / ($2 / $3)}')"
echo "fsprobe free        $(rate "$free_mb" "$free_s") MB/s   blkls              $(rate "$free_mb" "$blkls_s") MB/s   ratio $(echo "$blkls_s $free_s" | awk '{printf "%.2f", $1 / $2}')"
