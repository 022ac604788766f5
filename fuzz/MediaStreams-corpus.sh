#!/bin/bash
# Makes the corpus of the MediaStreams fuzz target: heads of an MP3 by lame
# (with and without an ID3 tag), an ADTS and an AC-3 stream and MPEG-1 and
# MPEG-2 program streams by ffmpeg, and PNGs by ImageMagick, each cut to a
# few clusters. The first byte of each input chooses the cluster size.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/MediaStreams"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff="ffmpeg -hide_banner -loglevel error -y"
sox -n -r 44100 -c 2 -b 16 "$work/a.wav" synth 3 sine 300-3000
lame --quiet -b 128 "$work/a.wav" "$work/plain.mp3"
lame --quiet -b 128 --id3v2-only --tt title "$work/a.wav" "$work/tagged.mp3"
$ff -f lavfi -i sine -t 2 -c:a aac -f adts "$work/a.aac"
$ff -f lavfi -i sine -t 2 -c:a ac3 "$work/a.ac3"
$ff -f lavfi -i testsrc=size=64x48:rate=25 -t 1 -f mpeg "$work/a.mpg"
$ff -f lavfi -i testsrc=size=64x48:rate=25 -t 1 -f vob "$work/a.vob"
convert -seed 2 -size 60x40 plasma:fractal "$work/a.png"
convert -size 8x8 xc:blue "$work/b.png"
put() { # name choice file bytes
  { printf "\\x$2"; head -c "$4" "$3"; } > "$out/$1"
}
put mp3-plain 00 "$work/plain.mp3" 24576
put mp3-tagged 01 "$work/tagged.mp3" 24576
put mp3-claimed 02 "$work/plain.mp3" 4096
put adts 00 "$work/a.aac" 16384
put adts-wide 01 "$work/a.aac" 16384
put ac3 00 "$work/a.ac3" 16384
put ac3-wide 01 "$work/a.ac3" 32768
put mpeg1 00 "$work/a.mpg" 8192
put mpeg2 01 "$work/a.vob" 16384
put png 04 "$work/a.png" 65536
put png-small 00 "$work/b.png" 4096
{ head -c 1024 "$work/a.png"; cat "$work/b.png"; } > "$work/two.png"
put png-second 00 "$work/two.png" 4096
