#!/bin/bash
# Times arcprobe side by side with gzip, tar and bsdtar from the page cache
# (each command runs once before it is timed, then RUNS rounds, default 3,
# run arcprobe and its peers in turn and each one's median counts): reading the 1 GiB member of a .gz (a TAR of one 1 GiB text, so
# bsdtar can read it; arcprobe cat decodes it once, learning its size as it
# reads) against gzip -dc and bsdtar -xOf, listing a TAR of 100,000 members against tar tf and
# bsdtar tf, and the gzip, TAR and ARJ length finders on records of a FAT
# image holding those archives, against cat of the image. Prints MB/s or
# members/s and the ratios; "gztar-bench.sh gz" times the .gz row only. Needs a release build (BUILD, default
# build/release) with arcprobe and fsprobe.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-gztar-bench}
arcprobe="$build/tools/arcprobe/arcprobe"
fsprobe="$build/tools/fsprobe/fsprobe"
export MTOOLS_SKIP_CHECK=1
mkdir -p "$work"
cd "$work"

if [ ! -s big.gz ]; then
  python3 - <<'PY'
import random
random.seed(3)
words = [bytes(random.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(random.randint(2, 9))) for _ in range(5000)]
with open("big.txt", "wb") as f:
    left = 1 << 30
    while left > 0:
        block = b" ".join(random.choice(words) for _ in range(20000))[:left]
        f.write(block)
        left -= len(block)
PY
  tar cf - big.txt | gzip -c > big.gz
fi
rows=${1:-all}
if [ "$rows" = all ] && [ ! -s many.tar ]; then
  rm -rf many && mkdir many
  python3 -c "
import os
for i in range(100000):
    d = 'many/d%03d' % (i // 1000)
    os.makedirs(d, exist_ok=True)
    open('%s/f%06d' % (d, i), 'w').write('x' * (i % 300))
"
  tar cf many.tar many && rm -rf many
fi
if [ "$rows" = all ] && { [ ! -s image.img ] || [ ! -s part.gz ] || [ ! -s part.tar ] || [ ! -s part.arj ]; }; then
  head -c 300000000 big.txt | gzip -1 > part.gz
  head -c 200000000 big.txt > part.txt && tar cf part.tar part.txt
  arj a -y -m4 part.arj part.txt > /dev/null
  rm -f part.txt
  rm -f image.img && mkfs.fat -C image.img 1048576 > /dev/null
  mcopy -i image.img part.gz ::/PG.GZ && mcopy -i image.img part.tar ::/PT.TAR && mcopy -i image.img part.arj ::/PA.ARJ
  mdel -i image.img ::/PG.GZ ::/PT.TAR ::/PA.ARJ
fi
id_of() { "$fsprobe" ls image.img | awk -F'\t' -v n="$1" '$5 == n {print $1}'; }

. "$src/bench/medians.sh"
rate() { echo "$1 $2" | awk '{printf "%.0f", $1 / $2}'; }
ratio() { echo "$1 $2" | awk '{printf "%.2f", $2 / $1}'; }
mb=$(( $(stat -L -c %s big.txt) / 1000000 ))

echo "machine shared with other builds (load $(cut -d" " -f1 /proc/loadavg)); medians of $runs interleaved runs"
read -r ours gz bsd < <(medians '"$arcprobe" cat big.gz gzipfile' 'gzip -dc big.gz' 'bsdtar -xOf big.gz' | paste -sd ' ')
echo "extract 1 GiB .gz: arcprobe $(rate $mb $ours) MB/s, gzip -dc $(rate $mb $gz) MB/s, bsdtar -xOf $(rate $mb $bsd) MB/s;" \
     "arcprobe/gzip $(ratio $ours $gz), arcprobe/bsdtar $(ratio $ours $bsd)"
[ "$rows" = all ] || exit 0
read -r ours gnu bsd < <(medians '"$arcprobe" list many.tar' 'tar tf many.tar' 'bsdtar tf many.tar' | paste -sd ' ')
echo "list 100,000 members: arcprobe $(rate 100000 $ours)/s, tar tf $(rate 100000 $gnu)/s, bsdtar tf $(rate 100000 $bsd)/s;" \
     "arcprobe/tar $(ratio $ours $gnu), arcprobe/bsdtar $(ratio $ours $bsd)"
cat_s=$(medians 'cat image.img')
imb=$(( $(stat -c %s image.img) / 1000000 ))
echo "cat of the image: $(rate $imb $cat_s) MB/s"
for k in "gzip _G.GZ part.gz" "tar _T.TAR part.tar" "arj _A.ARJ part.arj"; do
  set -- $k
  id=$(id_of "$2")
  kind=$1
  s=$(medians '"$arcprobe" measure "$kind" image.img "$id"')
  size=$(( $(stat -c %s "$3") / 1000000 ))
  echo "measure $1 ($("$arcprobe" measure "$1" image.img "$id" | cut -f1) of $(stat -c %s "$3") bytes):" \
       "$(rate $size $s) MB/s, ratio to cat $(echo "$s $cat_s $size $imb" | awk '{printf "%.2f", ($3/$1) / ($4/$2)}')"
done
