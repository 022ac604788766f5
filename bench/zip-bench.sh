#!/bin/bash
# Times arcprobe side by side with bsdtar and unzip on ZIP archives from the
# page cache (each command runs once before it is timed, then RUNS rounds,
# default 3, run arcprobe and its peers in turn and each one's median counts;
# extraction writes to OUT, a tmpfs): listing and
# extraction of 20,000 small files (stored and deflated) and of one 1 GiB
# deflated member, and the repair's header search on 1 GiB (a cut archive
# and a file of noise) against zip -FF. Prints files/s or MB/s and the
# ratios; "zip-bench.sh extract" times the extraction rows only. Needs a release build (BUILD, default build/release) with arcprobe.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-zip-bench}
out=${OUT:-/dev/shm/corvessa-zip-bench-out}
arcprobe="$build/tools/arcprobe/arcprobe"
files=20000
mkdir -p "$work"
cd "$work"

if [ ! -s stored.zip ]; then
  rm -rf small && mkdir -p small
  python3 - "$files" <<'EOF'
import os, random, sys
random.seed(7)
words = [bytes(random.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(random.randint(2, 9))) for _ in range(2000)]
n = int(sys.argv[1])
for i in range(n):
    folder = "small/d%03d" % (i // 200)
    os.makedirs(folder, exist_ok=True)
    size = random.randint(200, 6000)
    text = bytearray()
    while len(text) < size:
        text += random.choice(words) + b" "
    with open("%s/f%05d.txt" % (folder, i), "wb") as f:
        f.write(text[:size])
EOF
  zip -q -r -0 stored.zip small
  zip -q -r deflated.zip small
  rm -rf small
fi
if [ ! -s big.zip ]; then
  # Text-like data of words, 1 GiB.
  python3 - <<'EOF'
import random
random.seed(11)
words = [bytes(random.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(random.randint(2, 9))) for _ in range(50000)]
line = lambda: b" ".join(random.choice(words) for _ in range(12)) + b"\n"
block = b"".join(line() for _ in range(20000))
left = 1 << 30
with open("big.bin", "wb") as f:
    while left > 0:
        chunk = block[:left]
        f.write(chunk)
        left -= len(chunk)
        block = block[997:] + block[:997]
EOF
  zip -q big.zip big.bin
  rm -f big.bin
fi
if [ ! -s big-cut.zip ]; then
  # Cut where the central directory starts: the repair has to find the
  # member by its header, and decodes it to check it.
  start=$(python3 -c "import zipfile; print(zipfile.ZipFile('big.zip').start_dir)")
  head -c "$start" big.zip > big-cut.zip
fi
rows=${1:-all}
if [ "$rows" = all ] && [ ! -s noise.bin ]; then
  head -c $((1 << 30)) /dev/urandom > noise.bin
fi

. "$src/bench/medians.sh"
fresh() { rm -rf "$out" && mkdir -p "$out"; }
rate() { echo "$1 $2" | awk '{printf "%.0f", $1 / $2}'; }
ratio() { echo "$1 $2" | awk '{printf "%.2f", $2 / $1}'; }
extract_ours() { fresh; "$arcprobe" extract "$1" "$out"; }
extract_bsdtar() { fresh; bsdtar -xf "$1" -C "$out"; }
extract_unzip() { fresh; unzip -qq -o "$1" -d "$out"; }
repair_ours() { "$arcprobe" repair "$1" list; }
repair_zipff() { rm -f "$out.ff.zip"; yes | zip -FF "$1" --out "$out.ff.zip"; }

echo "machine shared with other builds (load $(cut -d" " -f1 /proc/loadavg)); medians of $runs interleaved runs"
for kind in stored deflated; do
  a=$kind.zip
  if [ "$rows" = all ]; then
  read -r ours tar unz < <(medians '"$arcprobe" list "$a"' 'bsdtar -tf "$a"' 'unzip -l "$a"' | paste -sd ' ')
  echo "list $kind $files files: arcprobe $(rate $files "$ours") files/s, bsdtar $(rate $files "$tar") files/s," \
       "unzip $(rate $files "$unz") files/s; arcprobe/bsdtar $(ratio "$ours" "$tar"), arcprobe/unzip $(ratio "$ours" "$unz")"
  fi
  read -r ours tar unz < <(medians 'extract_ours "$a"' 'extract_bsdtar "$a"' 'extract_unzip "$a"' | paste -sd ' ')
  echo "extract $kind $files files: arcprobe $(rate $files "$ours") files/s, bsdtar $(rate $files "$tar") files/s," \
       "unzip $(rate $files "$unz") files/s; arcprobe/bsdtar $(ratio "$ours" "$tar"), arcprobe/unzip $(ratio "$ours" "$unz")"
done
mib=1024
if [ "$rows" = all ]; then
  read -r ours tar unz < <(medians '"$arcprobe" list big.zip' 'bsdtar -tf big.zip' 'unzip -l big.zip' | paste -sd ' ')
  echo "list 1 GiB member: arcprobe ${ours}s, bsdtar ${tar}s, unzip ${unz}s"
fi
read -r ours tar unz < <(medians 'extract_ours big.zip' 'extract_bsdtar big.zip' 'extract_unzip big.zip' | paste -sd ' ')
echo "extract 1 GiB member: arcprobe $(rate $mib "$ours") MB/s, bsdtar $(rate $mib "$tar") MB/s," \
     "unzip $(rate $mib "$unz") MB/s; arcprobe/bsdtar $(ratio "$ours" "$tar"), arcprobe/unzip $(ratio "$ours" "$unz")"
rm -rf "$out"
[ "$rows" = all ] || exit 0
read -r ours ff < <(medians 'repair_ours noise.bin' 'repair_zipff noise.bin' | paste -sd ' ')
echo "repair search, 1 GiB of noise: arcprobe $(rate $mib "$ours") MB/s, zip -FF $(rate $mib "$ff") MB/s;" \
     "arcprobe/zip -FF $(ratio "$ours" "$ff")"
cut=$(($(stat -c %s big-cut.zip) / 1048576))
read -r ours ff < <(medians 'repair_ours big-cut.zip' 'repair_zipff big-cut.zip' | paste -sd ' ')
echo "repair scan, cut 1 GiB archive (${cut} MB, member decoded and checked): arcprobe $(rate $cut "$ours") MB/s," \
     "zip -FF $(rate $cut "$ff") MB/s; arcprobe/zip -FF $(ratio "$ours" "$ff")"
rm -f "$out.ff.zip"
