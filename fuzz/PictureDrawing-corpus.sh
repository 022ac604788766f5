#!/bin/bash
# Makes the corpus of the PictureDrawing fuzz target: small BMP, GIF, PCX,
# Photoshop and TGA files made by ImageMagick and netpbm, each behind the
# byte that chooses its routine and the bitmap's width and height.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/PictureDrawing
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p "$out"
# put CHOICE FILE NAME: the choice byte, then width and height from the file.
put() {
    local size
    size=$(identify -format '%w %h' "$2[0]" 2>/dev/null || echo "16 16")
    set -- "$1" "$2" "$3" $size
    { printf "\\x$1"; printf "\\x$(printf %02x $((($4 - 1) % 64)))\\x$(printf %02x $((($5 - 1) % 64)))"; cat "$2"; } > "$out/$3"
}
convert -seed 1 -size 13x9 plasma:fractal -depth 8 a.ppm
convert a.ppm -colors 16 -type Palette -compress None BMP3:b4.bmp
convert a.ppm -colors 60 -type Palette -compress RLE BMP3:r8.bmp
convert a.ppm -type TrueColor BMP3:b24.bmp
convert a.ppm -define bmp:subtype=RGB565 BMP:b16.bmp
convert a.ppm BMP2:core.bmp
convert a.ppm -colors 2 -monochrome -compress None BMP3:b1.bmp
convert a.ppm -colors 32 -interlace GIF i.gif
convert a.ppm -colors 4 -comment hello g.gif
ppmtopcx -24bit a.ppm > rgb.pcx 2>/dev/null
pnmquant 200 a.ppm 2>/dev/null | ppmtopcx -8bit > p8.pcx 2>/dev/null
pnmquant 12 a.ppm 2>/dev/null | ppmtopcx > planes.pcx 2>/dev/null
pnmquant 4 a.ppm 2>/dev/null | ppmtopcx -packed > packed.pcx 2>/dev/null
convert a.ppm -compress RLE rgb.psd
convert a.ppm -compress None -colorspace Gray raw.psd
convert a.ppm t.tga
convert a.ppm -compress RLE rle.tga
convert a.ppm -type Palette mapped.tga
put 00 b4.bmp bmp-4
put 40 r8.bmp bmp-rle8
put 06 b24.bmp bmp-24
put 80 b16.bmp bmp-16-palette-display
put 0c core.bmp bmp-core
put 00 b1.bmp bmp-1
put 01 i.gif gif-interlaced
put 81 g.gif gif-palette-display
put 02 rgb.pcx pcx-rgb
put 82 p8.pcx pcx-palette-display
put 08 planes.pcx pcx-planes
put 0e packed.pcx pcx-packed
put 03 rgb.psd psd-rgb
put 09 raw.psd psd-raw
put 04 t.tga tga-rgb
put 0a rle.tga tga-rle
put 84 mapped.tga tga-mapped-palette-display
# Raw Photoshop documents of other than three channels, a 1-bit PCX in two
# colours of its header, one-pixel files and a GIF with transparent pixels.
convert a.ppm -compress None -colors 16 -type Palette raw-idx.psd
convert a.ppm -compress None -colorspace CMYK raw-cmyk.psd
pnmquant 2 a.ppm 2>/dev/null | ppmtopcx > two.pcx 2>/dev/null
convert a.ppm -resize 1x1! ppm:- | ppmtopcx > one.pcx 2>/dev/null
convert a.ppm -colors 16 ppm:- | ppmtogif -transparent red > t.gif 2>/dev/null
put 09 raw-idx.psd psd-raw-indexed
put 09 raw-cmyk.psd psd-raw-cmyk
put 02 two.pcx pcx-1bit-header-colours
put 02 one.pcx pcx-1x1
put 01 t.gif gif-transparent
# BMP rows: the choice gives depth and compression; the rows follow.
tail -c +$((0x$(xxd -s 10 -l 1 -p b4.bmp) + 1)) b4.bmp > rows4
tail -c +$((0x$(xxd -s 10 -l 1 -p r8.bmp) + 1 + 256 * 0x$(xxd -s 11 -l 1 -p r8.bmp))) r8.bmp > rows-rle8
{ printf '\x0b\x0c\x08'; cat rows4; } > "$out/rows-4"
{ printf '\x29\x0c\x08'; cat rows-rle8; } > "$out/rows-rle8"
