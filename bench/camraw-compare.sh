#!/bin/bash
# Camera raw decoding beside dcraw, identification beside dcraw -i and the
# photo metadata parser beside exiftool -fast, in the same run. Writes a 24
# MP Minolta file (16-bit rows) and a Nikon D1 file (12-bit packed rows),
# takes the real raw and JPEG files of the fixtures, and runs the release
# build's CameraRawBench over them.
#   bench/camraw-compare.sh [BUILD_DIR]   (default build/release)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
fixtures=${CORVESSA_FIXTURES:-$here/../shared/fixtures}
[ -d "$fixtures" ] || fixtures=$here/../../shared/fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
import array, struct
def mrw(name, width, height):
    t = bytearray(b'MM\0*' + struct.pack('>I', 8) + struct.pack('>H', 2) +
                  struct.pack('>HHII', 271, 2, 18, 100) + struct.pack('>HHII', 272, 2, 9, 140) + b'\0' * 4)
    t = t.ljust(100, b'\0') + b'Minolta Co., Ltd.\0'
    t = t.ljust(140, b'\0') + b'DiMAGE 7\0'
    t = bytes(t.ljust(256, b'\0'))
    prd = b'27820001' + struct.pack('>HHHHBBBBHH', height, width, height, width, 12, 12, 0x52, 0, 0, 1)
    blocks = b'\0PRD' + struct.pack('>I', len(prd)) + prd + b'\0TTW' + struct.pack('>I', len(t)) + t
    with open(name, 'wb') as f:
        f.write(b'\0MRM' + struct.pack('>I', len(blocks)) + blocks)
        rows = []
        for r in range(32):
            a = array.array('H', (((r * 97 + c * 13) % 3000 + 500) for c in range(width)))
            a.byteswap()
            rows.append(a.tobytes())
        for r in range(height):
            f.write(rows[r % 32])
def d1(name):
    W, H = 2012, 1324
    def ifd(ents):
        b = struct.pack('>H', len(ents))
        for t, ty, c, v in ents:
            b += struct.pack('>HHIHH', t, ty, c, v, 0) if ty == 3 and c == 1 else struct.pack('>HHII', t, ty, c, v)
        return b + b'\0' * 4
    f = bytearray(b'MM\0*' + struct.pack('>I', 8))
    f += ifd([(254, 4, 1, 1), (271, 2, 18, 1000), (272, 2, 9, 1040), (330, 4, 1, 2000)])
    f = f.ljust(1000, b'\0') + b'NIKON CORPORATION\0'
    f = f.ljust(1040, b'\0') + b'NIKON D1\0'
    f = f.ljust(2000, b'\0')
    f += ifd([(254, 4, 1, 0), (256, 4, 1, W), (257, 4, 1, H), (258, 3, 1, 12), (259, 3, 1, 1), (273, 4, 1, 4096)])
    f = f.ljust(4096, b'\0')
    rows = []
    for r in range(16):
        row = bytearray()
        for c in range(0, W, 2):
            a, b = (r * 131 + c * 7) % 3500 + 300, (r * 71 + c * 5) % 3500 + 300
            row += bytes((a >> 4, (a & 15) << 4 | b >> 8, b & 255))
        rows.append(bytes(row))
    with open(name, 'wb') as out:
        out.write(f)
        for r in range(H):
            out.write(rows[r % 16])
mrw('minolta-24mp.mrw', 6000, 4000)
d1('nikon-d1.nef')
PY
cp "$fixtures"/real/raw/* "$fixtures"/real/pictures/jpeg/*.jpg .
convert -size 640x480 plasma:fractal -compress none photo.tif
convert -size 640x480 plasma:fractal photo.jpg
exiftool -q -overwrite_original -Make=Canon '-Model=Canon EOS 10D' -ExifImageWidth=3072 photo.tif photo.jpg
raws="minolta-24mp.mrw nikon-d1.nef exiftool_CanonRaw.crw exiftool_Nikon.nef exiftool_DNG.dng exiftool_Panasonic.rw2"
measure="photo.tif photo.jpg pillow_exif_gps.jpg exiftool_Nikon.nef exiftool_DNG.dng exiftool_Panasonic.rw2"
echo "== machine shared with other builds: figures are of one run"
for f in minolta-24mp.mrw nikon-d1.nef; do
    times=
    for i in 1 2 3; do
        s=$(date +%s.%N); dcraw -q 0 -c "$f" > /dev/null; e=$(date +%s.%N)
        times="$times $(echo "($e - $s) * 1000" | bc -l)"
    done
    best=$(printf '%s\n' $times | sort -g | head -1)
    printf 'dcraw -q 0 %s: %.0f ms (best of 3); peak %s KB\n' "$f" "$best" \
        "$(/usr/bin/time -f %M dcraw -q 0 -c "$f" 2>&1 >/dev/null | tail -1)"
done
s=$(date +%s.%N); for i in 1 2 3 4 5; do for f in $raws; do dcraw -i "$f" > /dev/null 2>&1 || true; done; done; e=$(date +%s.%N)
printf 'dcraw -i: %.2f ms per file\n' "$(echo "($e - $s) * 1000 / (5 * $(echo $raws | wc -w))" | bc -l)"
bytes=$(cat $measure | wc -c)
s=$(date +%s.%N); for i in 1 2 3; do exiftool -fast -n -s $measure > /dev/null; done; e=$(date +%s.%N)
printf 'exiftool -fast: %.1f MB/s over %d bytes\n' "$(echo "$bytes * 3 / ($e - $s) / 1000000" | bc -l)" "$bytes"
export CORVESSA_RAW_DIR=$work CORVESSA_RAW_DECODE="minolta-24mp.mrw nikon-d1.nef" CORVESSA_RAW_FILES="$raws" \
    CORVESSA_RAW_MEASURE="$measure"
"$build/bench/CameraRawBench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
for f in minolta-24mp.mrw nikon-d1.nef; do
    printf 'CameraRawBench decode %s: peak %s KB\n' "$f" "$(CORVESSA_RAW_DECODE=$f CORVESSA_RAW_FILES= CORVESSA_RAW_MEASURE= \
        /usr/bin/time -f %M "$build/bench/CameraRawBench" --benchmark_filter=DecodeToDib --benchmark_min_time=0.01 2>&1 >/dev/null | tail -1)"
done
