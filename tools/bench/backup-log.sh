#!/usr/bin/env bash
# Times the file-system backup and the deletion-log import against peers on
# the FAT32 image of 100,000 files (tools/bench/make-fat32-100k.sh):
#   fsprobe backup (section 1)            against fls -r -p (the same walk)
#   fsprobe ls -r --backup (3 sections)   against the live fsprobe ls -r
#   fsprobe log of a 256 MiB log           against cat of the log (MB/s)
# The log is written from the logging service's layout by this script (no
# log of the service can be had; its records are in time order, as the service
# writes them). Prints medians of several runs and ratios.
#
#   tools/bench/backup-log.sh [FSPROBE]   (default build/release/tools/fsprobe/fsprobe)
#   BENCH_DIR=/tmp/corvessa-bench RUNS=5
set -euo pipefail
cd "$(dirname "$0")/../.."
fsprobe=$(realpath "${1:-build/release/tools/fsprobe/fsprobe}")
dir=${BENCH_DIR:-/tmp/corvessa-bench}
runs=${RUNS:-5}
mkdir -p "$dir"
img=$dir/fat32-100k-backup.img
[ -f "$img" ] || tools/bench/make-fat32-100k.sh "$img"
export MTOOLS_SKIP_CHECK=1

median() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    bash -c "$1" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", b - a}')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

div() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }

# 1. Section 1 against fls.
t_backup=$(median "rm -f '$dir/one.bup'; '$fsprobe' backup '$img' '$dir/one.bup'")
t_fls=$(median "fls -r -p '$img'")
echo "backup section 1: ${t_backup}s  fls -r -p: ${t_fls}s  ratio $(div "$t_backup" "$t_fls")"

# 2. Three sections on a changed copy, listed through the backup.
work=$dir/changed.img
cp "$img" "$work"
rm -f "$dir/three.bup"
"$fsprobe" backup "$work" "$dir/three.bup" >/dev/null
mdel -i "$work" ::/dir01/f001.txt ::/dir02/f002.txt
printf 'new\n' > "$dir/new.txt"
mcopy -i "$work" "$dir/new.txt" ::/dir03/new.txt
"$fsprobe" backup "$work" "$dir/three.bup" >/dev/null
mren -i "$work" ::/dir04/f004.txt ::/dir04/renamed.txt
"$fsprobe" backup "$work" "$dir/three.bup" >/dev/null
t_bls=$(median "'$fsprobe' ls -r --backup '$dir/three.bup' '$work'")
t_ls=$(median "'$fsprobe' ls -r '$work'")
echo "ls -r --backup (3 sections): ${t_bls}s  live ls -r: ${t_ls}s  ratio $(div "$t_bls" "$t_ls")"

# 3. A 256 MiB log on drive C:, the image as drive E:.
mkdir -p "$dir/c"
log=$dir/c/Quillog.dat
if [ ! -f "$log" ]; then
  python3 - "$log" <<'PY'
import struct, sys
blocks = 65536
base = 134176000000000000
day = 864000000000
out = open(sys.argv[1], 'wb')
recs = []
for i in range(40):
    p = "\\??\\E:\\dir%02d\\file%05d.txt" % (i, i * 7)
    n = len(p)
    recs.append(struct.pack('<HH', 40 + 2 * n, n) + p.encode('utf-16-le'))
tail = b'\0' * 4
written = 0
for b in range(blocks):
    block = bytearray(b'\xfd' * 4096)
    at = 16 if b == 0 else 0
    k = 0
    while True:
        r = recs[(b + k) % len(recs)]
        t2 = base + (b * 90 // blocks) * day + k * 10**6  # in time order, 90 days
        rec = r + struct.pack('<QQQ', t2 - 10**9, t2, 1000 + k) + tail + struct.pack('<Q', 3 + k)
        if at + len(rec) > 4096:
            break
        block[at:at + len(rec)] = rec
        at += len(rec)
        k += 1
    if b == 0:
        block[0:16] = struct.pack('<QQ', 0, blocks * 4096)
    out.write(block)
    written = b * 4096 + at
out.seek(0)
out.write(struct.pack('<Q', written))
PY
fi
printf 'replace\ndrive C type=3 folder="%s"\ndrive E type=2 image="%s"\n' "$dir/c" "$img" > "$dir/drives.txt"
bytes=$(stat -c %s "$log")
t_log=$(median "CORVESSA_DRIVES='$dir/drives.txt' '$fsprobe' log E:")
t_cat=$(median "cat '$log' > /dev/null")
mbs() { awk -v b="$bytes" -v t="$1" 'BEGIN{printf "%.1f", b / 1048576 / t}'; }
echo "log import: ${t_log}s ($(mbs "$t_log") MB/s)  cat: ${t_cat}s ($(mbs "$t_cat") MB/s)  ratio of MB/s $(div "$t_cat" "$t_log")"
