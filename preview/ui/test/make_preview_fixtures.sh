#!/bin/sh
# Writes the preview's fixture folder into DIR: pictures of every drawn
# format by ImageMagick and netpbm, PNGs of every layout, TIFFs by tiffcp,
# camera TIFFs tagged by exiftool, MPEG videos by ffmpeg and mpeg2enc, and
# the odd cases (a 32-byte PNG, a PCX of version byte 200, a BMP of width 0,
# a text file). Office documents come from make_office_fixtures.sh. Made
# once (later calls find them made), under a lock for parallel tests.
set -e
dir=$1
[ -n "$dir" ] || { echo "usage: $0 DIR" >&2; exit 2; }
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9
[ "$dir/done" -nt "$0" ] && exit 0
rm -f "$dir"/*.*
cd "$dir"
convert -seed 5 -size 70x46 plasma:fractal -depth 8 base.ppm
convert base.ppm JPG.JPG
convert base.ppm PSD.PSD
ppmtopcx -24bit base.ppm > PCX.PCX 2>/dev/null
cp PCX.PCX PCX200.PCX
printf '\310' | dd of=PCX200.PCX bs=1 seek=1 conv=notrunc 2>/dev/null
convert base.ppm -colors 64 GIF.GIF
convert base.ppm -type TrueColor BMP3:BMP.BMP
cp BMP.BMP BMP0.BMP
printf '\000\000\000\000' | dd of=BMP0.BMP bs=1 seek=18 conv=notrunc 2>/dev/null
convert base.ppm TGA.TGA
convert base.ppm -compress none TIFF.TIF
tiffcp -c none TIFF.TIF TNONE.TIF
tiffcp -c lzw TIFF.TIF TLZW.TIF
tiffcp -c zip TIFF.TIF TZIP.TIF
tiffcp -t -w 16 -l 16 -c lzw TIFF.TIF TTILE.TIF
convert base.ppm -monochrome -define png:bit-depth=1 PNG1.PNG
convert base.ppm -colorspace gray -define png:bit-depth=2 -define png:color-type=0 PNG2.PNG
convert base.ppm -colorspace gray -define png:bit-depth=4 -define png:color-type=0 PNG4.PNG
convert base.ppm -colors 200 PNG8:PNGPAL.PNG
convert base.ppm PNG24:PNG8.PNG
convert base.ppm -depth 16 PNG48:PNG16.PNG
convert base.ppm -colorspace gray \( +clone -fx 'i/w' \) -alpha off -compose copy-opacity -composite \
    -define png:color-type=4 PNGGA.PNG
convert base.ppm -interlace PNG PNG24:PNGI.PNG
head -c 32 PNG8.PNG > SHORT.PNG
printf 'A text file that is no picture.\nSecond line.\n' > TEXT.TXT
convert -size 16x12 xc:gray -compress none cam.tif
cp cam.tif CANON.TIF
exiftool -q -overwrite_original '-Make=Canon' '-Model=Canon PowerShot G2' CANON.TIF
cp cam.tif OTHER.TIF
exiftool -q -overwrite_original '-Make=Acme' '-Model=Acme Pocket 1' OTHER.TIF
rm -f cam.tif
ffmpeg -v error -f lavfi -i testsrc=size=720x480:rate=25 -frames:v 5 -f mpeg1video M1V.M1V
ffmpeg -v error -f lavfi -i testsrc=size=350x242:rate=25 -frames:v 5 -c:v mpeg1video -f mpeg MPG.MPG
ffmpeg -v error -f lavfi -i testsrc=size=720x480:rate=25 -frames:v 5 -c:v mpeg2video -f vob VOB.VOB
ffmpeg -v error -f lavfi -i testsrc=size=352x288:rate=25 -frames:v 5 -pix_fmt yuv420p -f yuv4mpegpipe frames.y4m
mpeg2enc -v 0 -f 3 -b 2000 -o M2V.M2V < frames.y4m >/dev/null 2>&1
rm -f frames.y4m
printf 'not an Office file\n' > in.txt
zip -q ZIP.ZIP in.txt
rm -f in.txt base.ppm
touch "$dir/done"
