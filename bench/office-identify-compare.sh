#!/usr/bin/env bash
# fsprobe identify beside fidentify over the same 2,000 Office and PDF files:
# LibreOffice writes N distinct documents of each of .doc, .xls, .ppt, .pdf,
# .docx and .xlsx (one soffice run per format), Python re-packs the zip-based
# ones with the growth hint, and the set is copied up to 2,000 names. Each
# tool runs once untimed (page cache), then the best of three counts. Prints
# files per second of each tool, the ratio, and how often both named the same
# type.
# Usage: bench/office-identify-compare.sh [BUILD_DIR] [DISTINCT]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
distinct=${2:-60}
build=$(cd "$build" && pwd)
fsprobe=$build/tools/fsprobe/fsprobe
[ -x "$fsprobe" ] || { echo "missing $fsprobe" >&2; exit 1; }
for t in fidentify soffice python3; do
  command -v $t >/dev/null || { echo "$t missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out" "$work/files"
python3 - "$work/in" "$distinct" <<'PY'
import random, sys
folder, n = sys.argv[1], int(sys.argv[2])
random.seed(3)
words = ["data", "disk", "file", "report", "letter", "table", "sum", "note", "plan", "list"]
for i in range(n):
    with open(f"{folder}/t{i:03}.txt", "w") as f:
        for _ in range(random.randint(5, 400)):
            f.write(" ".join(random.choice(words) for _ in range(12)) + "\n")
    with open(f"{folder}/c{i:03}.csv", "w") as f:
        for r in range(random.randint(5, 600)):
            f.write(",".join(str(random.randint(0, 10**6)) for _ in range(8)) + "\n")
PY
profile="-env:UserInstallation=file://$work/profile"
cd "$work/in"
for fmt in doc pdf docx; do soffice "$profile" --headless --convert-to $fmt --outdir "$work/out" t*.txt >/dev/null 2>&1; done
for fmt in xls xlsx; do soffice "$profile" --headless --convert-to $fmt --outdir "$work/out" c*.csv >/dev/null 2>&1; done
soffice "$profile" --headless --convert-to ppt --outdir "$work/out" $(ls t*.txt | head -n "$distinct") >/dev/null 2>&1 || true
python3 - "$work/out" <<'PY'
import os, struct, sys, zipfile
folder = sys.argv[1]
for name in os.listdir(folder):
    if not name.endswith(("docx", "xlsx")):
        continue
    path = os.path.join(folder, name)
    with zipfile.ZipFile(path) as z:
        members = [(i, z.read(i)) for i in z.infolist()]
    members.sort(key=lambda m: m[0].filename != "[Content_Types].xml")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in members:
            out = zipfile.ZipInfo(info.filename, info.date_time)
            out.compress_type = zipfile.ZIP_DEFLATED
            if info.filename == "[Content_Types].xml":
                out.extra = struct.pack("<HHH", 0xA220, 2 + 20, 0xA028) + bytes(20)
            z.writestr(out, data)
PY
cd "$work/out"
total=$(ls | wc -l)
[ "$total" -gt 0 ] || { echo "LibreOffice wrote nothing" >&2; exit 1; }
i=0
while [ "$i" -lt 2000 ]; do
  for f in *; do
    [ "$i" -lt 2000 ] || break
    cp "$f" "$work/files/$i-$f"
    i=$((i + 1))
  done
done
cd "$work/files"

best_of_three() {
  local best=
  "$@" >/dev/null 2>&1 || true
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
ours=$(best_of_three "$fsprobe" identify ./*)
peer=$(best_of_three fidentify ./*)
"$fsprobe" identify ./* | awk -F'\t' '{e=tolower(substr($3, 2)); print $1, e}' | sort > "$work/ours.txt"
fidentify ./* | awk '{f=$1; sub(/:$/, "", f); print f, $NF}' | sort > "$work/peer.txt"
same=$(join "$work/ours.txt" "$work/peer.txt" | awk '$2 == $3' | wc -l)
printf "distinct documents %d, files 2000\n" "$total"
printf "fsprobe identify %.1f files/s, fidentify %.1f files/s, ratio %.2f\n" \
  "$(echo "2000 / $ours" | bc -l)" "$(echo "2000 / $peer" | bc -l)" "$(echo "$peer / $ours" | bc -l)"
printf "same type named by both: %d of 2000\n" "$same"
