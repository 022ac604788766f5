#!/usr/bin/env bash
# File-type detection figures beside their peers, measured in one run:
#  1. DetectFileType per 4 KiB cluster (FileTypeDetectBench: random, all-zero
#     and text data that no type accepts) against reading 1 GiB of the same
#     kind of data from the page cache in 4 KiB reads (dd bs=4096);
#  2. fsprobe identify against fidentify over the same 10,000 files.
# Usage: bench/filetype-compare.sh [BUILD_DIR]   (default build/release,
# configured with -DCORVESSA_TESTS=ON so that fsprobe is built there too).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
bench=$build/bench/FileTypeDetectBench
fsprobe=$build/tools/fsprobe/fsprobe
for tool in "$bench" "$fsprobe"; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
command -v fidentify >/dev/null || { echo "fidentify (testdisk) missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds of the fastest of three runs of a command.
best_of_three() {
  local best=
  for _ in 1 2 3; do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

echo "== DetectFileType per cluster against a 4 KiB read of the same amount"
text=$(head -c 4000 /usr/share/common-licenses/GPL-3 | tr '\n' ' ')
declare -A read_ns
for kind in random zero text; do
  case $kind in
    random) head -c 1G /dev/urandom > "$work/data" ;;
    zero) head -c 1G /dev/zero > "$work/data" ;;
    text) yes "$text" | head -c 1G > "$work/data" || true ;;
  esac
  cat "$work/data" > /dev/null
  s=$(best_of_three dd if="$work/data" of=/dev/null bs=4096)
  read_ns[$kind]=$(echo "$s * 1000000000 / 262144" | bc -l)
  rm -f "$work/data"
done
"$bench" --benchmark_format=json --benchmark_out="$work/bench.json" >/dev/null
python3 - "$work/bench.json" "${read_ns[random]}" "${read_ns[zero]}" "${read_ns[text]}" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
read = dict(zip(["random", "zero", "text"], map(float, sys.argv[2:5])))
print(f"{'data':8} {'detect ns/cluster':>18} {'read ns/4 KiB':>14} {'read/detect':>12}")
for r in runs:
    kind = r["label"]
    detect = r["ns_per_cluster"] * 1e9  # seconds per cluster in the JSON output
    print(f"{kind:8} {detect:18.1f} {read[kind]:14.1f} {read[kind] / detect:12.2f}")
PY

echo "== fsprobe identify against fidentify over the same 10,000 files"
mkdir -p "$work/files"
python3 - "$work/files" <<'PY'
# A mix: the ten fixed-signature types, bitmaps written by ImageMagick, text,
# random bytes.
import os, random, shutil, subprocess, sys
random.seed(28)
out = sys.argv[1]
signatures = [bytes.fromhex(h) for h in (
    "D7CDC69A0000", "4A4D4639", "2E524D46", "4844522A506F7765724275696C646572", "43414B4557414C4B",
    "954D82DC82DF2056657273696F6E", "08003FFF0007FFFF0001002000010023", "00001A000310040000000000",
    "00001A000210040000000000", "03303031303131313130303130313031310101")]
text = open("/usr/share/common-licenses/GPL-3", "rb").read()
bitmaps = []
for k in range(40):
    path = os.path.join(out, f"bitmap{k:02d}.bmp")
    subprocess.run(["convert", "-size", f"{16 + k}x{24 + k}", "gradient:red-blue", "bmp3:" + path], check=True)
    bitmaps.append(path)
for i in range(10000 - len(bitmaps)):
    kind = i % 13
    size = random.randrange(1024, 16384)
    path = os.path.join(out, f"f{i:05d}.bin")
    if kind < 10:
        data = signatures[kind] + bytes(size)
    elif kind == 10:
        start = random.randrange(0, len(text) - size)
        data = text[start:start + size]
    elif kind == 11:
        data = os.urandom(size)
    else:
        shutil.copyfile(bitmaps[i % len(bitmaps)], path)
        continue
    open(path, "wb").write(data)
PY
cd "$work/files"
ls > ../list
n=$(wc -l < ../list)
cat -- * > /dev/null
ours=$(best_of_three sh -c "xargs -a ../list '$fsprobe' identify")
peer=$(best_of_three sh -c "xargs -a ../list fidentify")
echo "files: $n"
echo "fsprobe identify: $(echo "$n / $ours" | bc -l | xargs printf '%.0f') files/s"
echo "fidentify:        $(echo "$n / $peer" | bc -l | xargs printf '%.0f') files/s"
echo "ratio (fsprobe/fidentify): $(echo "$peer / $ours" | bc -l | xargs printf '%.2f')"
echo "(a shared machine: other builds and tests run at the same time)"
