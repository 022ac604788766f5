#!/bin/bash
# Adds sound, video and picture heads to the FileTypeDetect corpus: a WAV by
# sox, an AVI, ASF, MP4, SWF and MPEG-2 stream by ffmpeg, an Ogg by oggenc, an
# MP3 by lame, a PNG by ImageMagick, AU, AIFF and FLV for the types no list
# holds; each cut to 16 KiB. The first byte of each input chooses the type
# the registry is asked through directly (its main-list index).
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/FileTypeDetect"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff="ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine -t 1"
sox -n -b 16 "$work/a.wav" synth 1 sine 440
sox -n "$work/a.au" synth 0.5 sine 440
sox -n --comment '' "$work/a.aiff" synth 0.5 sine 440
$ff "$work/a.avi"
$ff -f asf "$work/a.asf"
$ff "$work/a.mp4"
$ff -an -f swf "$work/a.swf"
$ff -f vob "$work/a.vob"
$ff -an "$work/a.flv"
oggenc -Q -o "$work/a.ogg" "$work/a.wav"
sox -n -r 44100 -c 2 -b 16 "$work/b.wav" synth 2 sine 300-3000
lame --quiet -b 128 "$work/b.wav" "$work/a.mp3"
convert -seed 2 -size 60x40 plasma:fractal "$work/a.png"
put() { # name index file
  { printf "\\x$(printf %02x "$2")"; head -c 16384 "$3"; } > "$out/media-$1"
}
put wav 12 "$work/a.wav"
put avi 15 "$work/a.avi"
put mpeg2 16 "$work/a.vob"
put mp3 51 "$work/a.mp3"
put asf 90 "$work/a.asf"
put mp4 94 "$work/a.mp4"
put swf 83 "$work/a.swf"
put ogg 106 "$work/a.ogg"
put png 2 "$work/a.png"
put au 0 "$work/a.au"
put aiff 0 "$work/a.aiff"
put flv 0 "$work/a.flv"
