#!/bin/bash
# Makes the corpus of the PstStore fuzz target from the real stores: cut-outs
# of their structure (header, maps, both B-trees and the property blocks),
# and a cut-out of a derived store whose message node was taken out of its
# live leaf (testsupport/derive-pst.py), the old leaf moved into a free page
# of the cut-out. Given a mailprobe binary as well, a store it builds whose
# B-trees have two levels, the node B-tree's root the last page of the file.
# Usage: fuzz/PstStore-corpus.sh [REAL_MAIL_DIR] [MAILPROBE]
set -e
here=$(cd "$(dirname "$0")" && pwd)
real=${1:-$here/../../../shared/fixtures/real/mail}
mailprobe=${2:-}
[ -d "$real" ] || real=/work/shared/fixtures/real/mail
out="$here/corpus/PstStore"
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c $((0xB000)) "$real/sample1.pst" > "$out/sample1-trees.pst"
head -c $((0x27000)) "$real/sample2.pst" > "$out/sample2-items.pst"
head -c $((0x27000)) "$real/dist-list.pst" > "$out/dist-list-items.pst"
page=$(python3 "$here/../testsupport/derive-pst.py" delete "$real/sample1.pst" "$tmp/deleted.pst" 0x200024)
python3 - "$tmp/deleted.pst" "$page" "$out/sample1-deleted.pst" <<'PY'
import sys
d = bytearray(open(sys.argv[1], 'rb').read())
old = int(sys.argv[2], 16)
cut = 0x2A000
amap = d[0x4400:0x4400 + 496]
free = [0x4400 + k * 512 for k in range(4, 496) if amap[k] == 0 and 0x4400 + (k + 1) * 512 <= cut]
page = free[-1]
d[page:page + 512] = d[old:old + 512]
bit = (page - 0x4400) // 512
d[0x4600 + bit // 8] &= ~(0x80 >> (bit % 8)) & 0xFF
open(sys.argv[3], 'wb').write(bytes(d[:cut]))
PY
[ -z "$mailprobe" ] || "$mailprobe" make-pst 23 "$out/built-levels.pst" 40 > /dev/null
echo "$(ls "$out" | wc -l) inputs in $out"
