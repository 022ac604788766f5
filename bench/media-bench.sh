#!/usr/bin/env bash
# Sound, video and PNG measuring figures beside their peers, in one run:
#  1. fsprobe identify (the recognisers with the measure flag: the MP3
#     frame walk, the PNG IEND search) over about 1 GiB of MP3 and of PNG
#     files from the page cache, against cat of the same files;
#  2. fsprobe identify against fidentify over the same 2,000 small media
#     files (WAV, MP3, AVI, MP4, ASF, MPEG, Ogg, PNG, MIDI, Flash), files per
#     second.
# The files are hard links to a few distinct ones, so that the run needs
# little disk.
# Usage: bench/media-bench.sh [BUILD_DIR] [MIB]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
mib=${2:-1024}
fsprobe=$build/tools/fsprobe/fsprobe
[ -x "$fsprobe" ] || { echo "missing $fsprobe" >&2; exit 1; }
fsprobe=$(cd "$(dirname "$fsprobe")" && pwd)/fsprobe
for t in convert sox lame ffmpeg oggenc fidentify bc; do
  command -v $t >/dev/null || { echo "$t missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds of the fastest of three runs of a command.
best_of_three() {
  local best=
  for _ in 1 2 3; do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

# Hard links to a few distinct files up to the wanted size.
fill() {
  local dir=$1 ext=$2 total=0 i=0
  shift 2
  local seeds=("$@")
  while [ $total -lt $((mib * 1048576)) ]; do
    local src=${seeds[$((i % ${#seeds[@]}))]}
    ln "$src" "$dir/f$i.$ext"
    total=$((total + $(stat -c %s "$src")))
    i=$((i + 1))
  done
  echo $total
}

echo "== measuring ${mib} MiB of each type from the page cache, against cat"
printf "%-5s %8s %10s %10s %8s\n" type files "cat MB/s" "ours MB/s" ratio
for kind in mp3 png; do
  mkdir -p "$work/$kind/src" "$work/$kind/files"
  seeds=()
  for s in 1 2 3; do
    case $kind in
      # Streams of about 2 MiB: every frame header is walked.
      mp3) sox -n -r 44100 -c 2 -b 16 "$work/$kind/src/s.wav" synth $((125 + s)) sine $((200 * s))-3000
           lame --quiet -b 128 "$work/$kind/src/s.wav" "$work/$kind/src/s$s.mp3"
           rm "$work/$kind/src/s.wav" ;;
      # Padded to whole sectors and one more: on a medium the sector behind
      # the IEND chunk is there to be read.
      png) convert -seed $s -size 1500x1000 plasma:fractal "$work/$kind/src/s$s.png"
           sz=$(stat -c %s "$work/$kind/src/s$s.png")
           truncate -s $(( (sz + 511) / 512 * 512 + 512 )) "$work/$kind/src/s$s.png" ;;
    esac
    seeds+=("$work/$kind/src/s$s.$kind")
  done
  bytes=$(fill "$work/$kind/files" $kind "${seeds[@]}")
  n=$(ls "$work/$kind/files" | wc -l)
  (cd "$work/$kind/files" && cat * > /dev/null)
  t_cat=$(cd "$work/$kind/files" && best_of_three sh -c 'cat * > /dev/null')
  t_ours=$(cd "$work/$kind/files" && best_of_three sh -c "'$fsprobe' identify * > /dev/null")
  # Files not measured to their content: no size, or (PNG) the estimate.
  short=$(cd "$work/$kind/files" && "$fsprobe" identify * |
    awk -F'\t' -v k=$kind '$4 == 0 || (k == "png" && $4 + 1024 < $5) { n++ } END { print n + 0 }')
  printf "%-5s %8d %10.1f %10.1f %8.2f  (unmeasured: %d)\n" $kind $n \
    "$(echo "$bytes / 1048576 / $t_cat" | bc -l)" "$(echo "$bytes / 1048576 / $t_ours" | bc -l)" \
    "$(echo "$t_cat / $t_ours" | bc -l)" "$short"
  rm -rf "$work/$kind"
done

echo "== fsprobe identify against fidentify over 2,000 media files"
mkdir -p "$work/small"
ff="ffmpeg -hide_banner -loglevel error -y"
for i in $(seq 1 20); do
  v="-f lavfi -i testsrc=size=$((32 + 8 * i))x$((24 + 4 * i)):rate=25 -f lavfi -i sine=frequency=$((200 + 50 * i)) -t 1"
  sox -n -b 16 "$work/small/a$i.wav" synth 0.$i sine $((200 + 50 * i))
  sox -n -r 44100 -c 2 -b 16 "$work/small/l.wav" synth $((32 + i)) sine 300-2000
  lame --quiet -b 128 "$work/small/l.wav" "$work/small/a$i.mp3"
  rm "$work/small/l.wav"
  $ff $v "$work/small/a$i.avi"
  $ff $v "$work/small/a$i.mp4"
  $ff $v -f asf "$work/small/a$i.asf"
  $ff $v -f vob "$work/small/a$i.mpg"
  $ff $v -an -f swf "$work/small/a$i.swf"
  oggenc -Q -o "$work/small/a$i.ogg" "$work/small/a$i.wav"
  convert -seed $i -size $((16 + i * 7))x$((12 + i * 5)) plasma:fractal "$work/small/a$i.png"
  /usr/bin/python3 -c "
import mido
f = mido.MidiFile(); t = mido.MidiTrack(); f.tracks.append(t)
for n in range(40, 40 + $i * 2):
    t.append(mido.Message('note_on', note=n, time=60)); t.append(mido.Message('note_off', note=n, time=60))
f.save('$work/small/a$i.mid')"
done
mkdir -p "$work/set"
i=0
while [ $i -lt 2000 ]; do
  for f in "$work/small"/*; do
    [ $i -lt 2000 ] || break
    ln "$f" "$work/set/$i.${f##*.}"
    i=$((i + 1))
  done
done
(cd "$work/set" && cat * > /dev/null)
t_ours=$(cd "$work/set" && best_of_three sh -c "'$fsprobe' identify * > /dev/null")
t_peer=$(best_of_three fidentify "$work/set")
known=$(cd "$work/set" && "$fsprobe" identify * | awk -F'\t' '$3 != "-" { n++ } END { print n + 0 }')
printf "fsprobe identify %.0f files/s (%d of 2000 typed), fidentify %.0f files/s, ratio %.2f\n" \
  "$(echo "2000 / $t_ours" | bc -l)" "$known" "$(echo "2000 / $t_peer" | bc -l)" "$(echo "$t_peer / $t_ours" | bc -l)"
