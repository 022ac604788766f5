#!/usr/bin/env bash
# Images for the carving comparison: a FAT32 and an NTFS image holding files
# of many types made by real tools (ImageMagick bitmaps, JPEG, PNG, GIF,
# TIFF, PCX and Photoshop pictures, sox WAV and FLAC sounds, zip, tar, gzip, cabinet and LHA archives,
# MP3, AAC, AC-3, MPEG, MP4, QuickTime, 3GPP, AVI, ASF, Flash, Ogg and MIDI files,
# text, HTML pages of the system, RTF, Office documents and PDFs by LibreOffice, DXF drawings by ezdxf,
# mail messages, dBASE tables) and every file of the
# shared real/ fixtures, then deleted: mdel on FAT, a second quick format
# (mkntfs -Q -F) on NTFS. On FAT32 every tenth original fills the gaps
# between live files first, so that some lie fragmented (their names in
# OUT/fragmented.txt). The originals stay in OUT/originals and are made
# once; CARVE_KINDS (default "fat32 ntfs") names the images to make.
# Usage: tools/bench/make-carve-images.sh OUT [SEED] [SIZE_MIB]
set -euo pipefail
out=${1:?usage: make-carve-images.sh OUT [SEED] [SIZE_MIB]}
seed=${2:-1}
size=${3:-1024}
here=$(cd "$(dirname "$0")/../.." && pwd)
real=$here/../shared/fixtures/real
[ -d "$real" ] || real=/work/shared/fixtures/real
mkdir -p "$out/originals"
export MTOOLS_SKIP_CHECK=1
orig=$out/originals
kinds=${CARVE_KINDS:-fat32 ntfs}
RANDOM=$seed
count=0
if [ ! -f "$out/originals.done" ]; then
for i in $(seq 1 40); do
  w=$((16 + RANDOM % 400)); h=$((16 + RANDOM % 300))
  convert -size ${w}x${h} plasma:fractal -seed $((seed * 1000 + i)) "bmp3:$orig/P$i.BMP" 2>/dev/null
  # ImageMagick's own BMP: the 124-byte info header.
  [ $i -le 10 ] && convert -size ${w}x${h} plasma:fractal -seed $((seed * 6000 + i)) "$orig/V$i.BMP" 2>/dev/null && count=$((count + 1))
  convert -size ${w}x${h} plasma:fractal -seed $((seed * 2000 + i)) "$orig/J$i.JPG" 2>/dev/null
  convert -size ${w}x${h} gradient:red-blue "$orig/G$i.PNG"
  convert -size $((w / 2 + 1))x$((h / 2 + 1)) gradient:yellow-green "$orig/F$i.GIF"
  sox -n -r 8000 -c 1 "$orig/S$i.WAV" synth 0.$((1 + RANDOM % 9)) sine $((200 + RANDOM % 2000))
  sox -n -r 8000 -c 1 -t flac "$orig/S$i.FLA" synth 0.$((1 + RANDOM % 9)) sine $((200 + RANDOM % 2000))
  head -c $((1000 + RANDOM * 3)) /usr/share/common-licenses/GPL-3 > "$orig/T$i.TXT"
  (cd "$orig" && zip -q "Z$i.ZIP" "T$i.TXT")
  count=$((count + 8))
  # Archives of the same text: tar, tar.gz, gzip and cabinet.
  (cd "$orig" && tar cf "A$i.TAR" "T$i.TXT" && tar czf "K$i.TGZ" "T$i.TXT" && gzip -c "T$i.TXT" > "U$i.GZ" &&
    gcab -c "C$i.CAB" "T$i.TXT")
  count=$((count + 4))
done
# Pictures measured by their structure: uncompressed TIFF, PCX, Photoshop.
for i in $(seq 1 10); do
  w=$((16 + i * 37)); h=$((16 + i * 23))
  convert -size ${w}x${h} plasma:fractal -seed $((seed * 3000 + i)) -compress none "$orig/I$i.TIF" 2>/dev/null
  convert -size ${w}x${h} plasma:fractal -seed $((seed * 4000 + i)) "$orig/X$i.PCX" 2>/dev/null
  convert -size ${w}x${h} plasma:fractal -seed $((seed * 5000 + i)) "$orig/D$i.PSD" 2>/dev/null
  count=$((count + 3))
done
# Mail messages by Python's email library and dBASE tables by python3-dbf.
/usr/bin/python3 -W ignore - "$orig" "$seed" <<'PY'
import email.message, os, random, sys
out, seed = sys.argv[1], int(sys.argv[2])
r = random.Random(seed)
for i in range(1, 41):
    m = email.message.EmailMessage()
    m['From'] = 'a%d@example.com' % i
    m['To'] = 'b@example.com'
    m['Subject'] = 'Message %d' % i
    m.set_content('Line %d of the body.\n' % i * r.randrange(5, 400))
    open(os.path.join(out, 'M%d.EML' % i), 'wb').write(m.as_bytes())
try:
    import dbf
except ImportError:
    dbf = None
for i in range(1, 41 if dbf else 1):
    t = dbf.Table(os.path.join(out, 'D%d.DBF' % i), 'name C(%d); n N(5,0)' % r.randrange(5, 60), dbf_type='db3')
    t.open(mode=dbf.READ_WRITE)
    for _ in range(r.randrange(1, 400)):
        t.append()
    t.close()
PY
count=$((count + 80))
# Pages of the system's documentation, and RTF documents by LibreOffice.
k=0
while IFS= read -r f; do
  k=$((k + 1)); cp "$f" "$orig/H$k.HTM"
done < <(find /usr/share/doc -type f -name '*.html' -size -200k | sort | head -40)
mkdir -p "$out/rtf"
(cd "$orig" && soffice -env:UserInstallation=file://"$out"/profile --headless --convert-to rtf --outdir "$out/rtf" \
  T1.TXT T2.TXT T3.TXT T4.TXT T5.TXT T6.TXT T7.TXT T8.TXT T9.TXT T10.TXT >/dev/null 2>&1) || true
for f in "$out"/rtf/*.rtf; do [ -f "$f" ] && cp "$f" "$orig/D$(basename "$f" .rtf).RTF"; done
count=$((count + k + 10))
# Office documents and PDFs by LibreOffice, and LHA archives by lha.
mkdir -p "$out/docs"
for i in $(seq 1 10); do
  seq 1 $((200 + RANDOM % 4000)) | paste -d, - - - - > "$out/docs/Q$i.csv"
done
lo() { soffice -env:UserInstallation=file://"$out"/profile --headless --convert-to "$@" --outdir "$out/docs" >/dev/null 2>&1 || true; }
(cd "$orig" && for fmt in doc docx odt pdf ppt pptx odp; do lo $fmt T1.TXT T2.TXT T3.TXT T4.TXT T5.TXT T6.TXT T7.TXT T8.TXT T9.TXT T10.TXT; done)
(cd "$out/docs" && for fmt in xls xlsx ods; do lo $fmt Q*.csv; done)
for f in "$out"/docs/*.doc "$out"/docs/*.docx "$out"/docs/*.odt "$out"/docs/*.pdf "$out"/docs/*.ppt \
         "$out"/docs/*.pptx "$out"/docs/*.odp "$out"/docs/*.xls "$out"/docs/*.xlsx "$out"/docs/*.ods; do
  [ -f "$f" ] || continue
  b=$(basename "$f"); e=${b##*.}
  cp "$f" "$orig/O${b%.*}.${e^^}"; count=$((count + 1))
done
for i in $(seq 1 10); do
  (cd "$orig" && lha aq "L$i.LZH" "T$i.TXT" "J$i.JPG" >/dev/null 2>&1) && count=$((count + 1))
done
# DXF drawings by python3-ezdxf with CR LF line ends.
/usr/bin/python3 - "$orig" "$seed" <<'PY' && count=$((count + 10))
import io, random, sys
try:
    import ezdxf
except ImportError:
    sys.exit(1)
out, seed = sys.argv[1], int(sys.argv[2])
r = random.Random(seed)
for i in range(1, 11):
    doc = ezdxf.new("R12" if i % 2 else "R2000")
    msp = doc.modelspace()
    for k in range(r.randrange(10, 400)):
        msp.add_line((r.random() * 100, r.random() * 100), (r.random() * 100, r.random() * 100))
    text = io.StringIO()
    doc.write(text)
    open("%s/Q%d.DXF" % (out, i), "wb").write(text.getvalue().replace("\n", "\r\n").encode("cp1252"))
PY
# Sound, video and music: MP3 by lame, ADTS, AC-3, MPEG program streams,
# MP4, QuickTime, 3GPP, AVI, ASF and Flash by ffmpeg, Ogg by oggenc, MIDI by
# mido, the small SoundFont of the system.
ff="ffmpeg -hide_banner -loglevel error -y"
for i in $(seq 1 10); do
  d=$((2 + RANDOM % 4)); f=$((200 + RANDOM % 2000))
  v="-f lavfi -i testsrc=size=$((64 + 16 * i))x$((48 + 8 * i)):rate=25 -f lavfi -i sine=frequency=$f:sample_rate=44100 -t $d"
  sox -n -r 44100 -c 2 -b 16 "$out/s.wav" synth $((35 + RANDOM % 60)) sine $f-$((f + 2000)) 2>/dev/null
  lame --quiet -b 128 "$out/s.wav" "$orig/N$i.MP3"
  # Short MP3s (about 20 to 250 KB) without an ID3v2 tag.
  sox -n -r 44100 -c 2 -b 16 "$out/s.wav" synth $((1 + RANDOM % 15)) sine $f 2>/dev/null
  lame --quiet -b 128 "$out/s.wav" "$orig/SM$i.MP3"
  $ff -f lavfi -i "sine=frequency=$f" -t $((3 + d)) -c:a aac -f adts "$orig/W$i.AAC"
  $ff -f lavfi -i "sine=frequency=$f" -t $((3 + d)) -c:a ac3 "$orig/E$i.AC3"
  $ff $v -f vob "$orig/V$i.MPG"
  $ff $v "$orig/Y$i.MP4"
  $ff $v "$orig/Y$i.MOV"
  $ff $v -c:a aac -s 176x144 -ar 8000 -ac 1 "$orig/Y$i.3GP"
  $ff $v "$orig/Y$i.AVI"
  $ff $v -f asf "$orig/Y$i.ASF"
  $ff $v -an -f swf "$orig/Y$i.SWF"
  sox -n -r 44100 -c 1 -b 16 "$out/o.wav" synth $d sine $f 2>/dev/null
  oggenc -Q -o "$orig/B$i.OGG" "$out/o.wav"
  count=$((count + 13))
done
rm -f "$out/s.wav" "$out/o.wav"
/usr/bin/python3 - "$orig" "$seed" <<'PY' && count=$((count + 10))
import random, sys
try:
    import mido
except ImportError:
    sys.exit(1)
out, seed = sys.argv[1], int(sys.argv[2])
r = random.Random(seed)
for i in range(1, 11):
    f = mido.MidiFile()
    t = mido.MidiTrack()
    f.tracks.append(t)
    for _ in range(r.randrange(20, 2000)):
        n = r.randrange(40, 90)
        t.append(mido.Message('note_on', note=n, time=r.randrange(10, 200)))
        t.append(mido.Message('note_off', note=n, time=r.randrange(10, 200)))
    f.save("%s/I%d.MID" % (out, i))
PY
[ -f /usr/share/sounds/sf2/TimGM6mb.sf2 ] && cp /usr/share/sounds/sf2/TimGM6mb.sf2 "$orig/BANK.SF2" && count=$((count + 1))
# The real fixtures, flattened to unique short names.
n=0
while IFS= read -r -d '' f; do
  n=$((n + 1))
  ext=${f##*.}; [ "$ext" = "$f" ] && ext=BIN
  cp "$f" "$orig/R$n.${ext:0:3}"
done < <(find "$real" -type f ! -name README.md -print0 | sort -z)
echo "files: $count generated, $n real"
touch "$out/originals.done"
fi

fat=$out/fat32.img
ntfs=$out/ntfs.img
if [[ " $kinds " == *" fat32 "* ]]; then
rm -f "$fat"
spc=$([ "$size" -ge 512 ] && echo 8 || echo 4)
mkfs.fat -C -F 32 -s $spc "$fat" $((size * 1024)) >/dev/null
# Some files fragmented: live fillers of one to eight clusters, every other
# one deleted and the free-cluster hint of the FSInfo sector reset, so that
# the files copied next (every tenth original) fill the gaps first.
rm -rf "$out/fill" && mkdir -p "$out/fill"
/usr/bin/python3 - "$out/fill" "$seed" $((spc * 512)) <<'PY'
import random, sys
out, seed, cluster = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
r = random.Random(seed)
for i in range(1, 1201):
    open('%s/F%04d.BIN' % (out, i), 'wb').write(r.randbytes(cluster * r.randrange(1, 9)))
PY
mcopy -i "$fat" "$out"/fill/* ::/
mdel -i "$fat" $(for i in $(seq 1 2 1200); do printf '::/F%04d.BIN ' $i; done)
printf '\xff\xff\xff\xff' | dd of="$fat" bs=1 seek=$((512 + 0x1EC)) conv=notrunc 2>/dev/null
mapfile -t all < <(ls "$orig")
first=(); rest=()
for k in "${!all[@]}"; do
  if [ $((k % 10)) = 3 ]; then first+=("$orig/${all[$k]}"); else rest+=("$orig/${all[$k]}"); fi
done
mcopy -i "$fat" "${first[@]}" ::/
mcopy -i "$fat" "${rest[@]}" ::/
# The originals whose clusters are not one run.
mshowfat -i "$fat" $(for f in "$orig"/*; do printf '::/%s ' "$(basename "$f")"; done) |
  awk 'NF > 2 { print substr($1, 4) }' > "$out/fragmented.txt"
mdel -i "$fat" $(for f in "$orig"/*; do printf '::/%s ' "$(basename "$f")"; done)
echo "$fat"
fi

if [[ " $kinds " == *" ntfs "* ]]; then
rm -f "$ntfs"
truncate -s ${size}M "$ntfs"
mkntfs -q -F -Q -s 512 -c 4096 "$ntfs" >/dev/null
for f in "$orig"/*; do ntfscp -q "$ntfs" "$f" "/$(basename "$f")" >/dev/null 2>&1 || true; done
mkntfs -q -F -Q -s 512 -c 4096 "$ntfs" >/dev/null
echo "$ntfs"
fi
