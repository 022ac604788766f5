#!/usr/bin/env bash
# Figures of the archive and text recognisers beside their peers, measured in
# one run:
#  1. HTML measuring (HtmlMeasureBench: 1 GiB of the system's HTML pages
#     measured and named as the lost-data scan asks) against cat and
#     grep -c '</html>' of 1 GiB of the same pages from the page cache;
#  2. fsprobe identify against fidentify over the same 5,000 archive, text
#     and mail files (zip, tar, tar.gz, gzip, arj, cabinet, HTML, RTF, text,
#     single messages).
# Usage: bench/text-archive-compare.sh [BUILD_DIR]   (default build/release,
# configured with -DCORVESSA_TESTS=ON so that fsprobe is built there too).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/release}" && pwd)
bench=$build/bench/HtmlMeasureBench
fsprobe=$build/tools/fsprobe/fsprobe
for tool in "$bench" "$fsprobe"; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
for t in fidentify zip tar gzip arj gcab soffice python3; do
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

echo "== HTML measuring against cat and grep -c over 1 GiB of pages"
find /usr/share/doc -type f -name '*.html' -size -900k | sort > "$work/pages.list"
python3 - "$work/pages.list" "$work/pages.html" <<'PY'
import sys
paths = [p.strip() for p in open(sys.argv[1]) if p.strip()]
total, limit = 0, 1 << 30
with open(sys.argv[2], "wb") as out:
    while total < limit:
        for p in paths:
            data = open(p, "rb").read()
            out.write(data)
            total += len(data)
            if total >= limit:
                break
PY
cat "$work/pages.html" > /dev/null
mib=$(( $(stat -c %s "$work/pages.html") / 1048576 ))
t_cat=$(best_of_three cat "$work/pages.html")
# grep stops at the first match when its output is /dev/null: count into a file.
t_grep=$(best_of_three sh -c "grep -c '</html>' '$work/pages.html' > '$work/count'")
CORVESSA_HTML_LIST=$work/pages.list "$bench" --benchmark_format=json --benchmark_out="$work/html.json" >/dev/null
ours=$(python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['benchmarks'][0]; print(r['bytes_per_second']/1048576)" "$work/html.json")
cat_mbps=$(echo "$mib / $t_cat" | bc -l)
grep_mbps=$(echo "$mib / $t_grep" | bc -l)
printf "pages: %d files, %d MiB\n" "$(wc -l < "$work/pages.list")" "$mib"
printf "MiB/s: HTML measuring %.0f, cat %.0f, grep -c %.0f\n" "$ours" "$cat_mbps" "$grep_mbps"
printf "ratios: measuring/cat %.2f, measuring/grep %.2f\n" "$(echo "$ours / $cat_mbps" | bc -l)" \
  "$(echo "$ours / $grep_mbps" | bc -l)"
rm -f "$work/pages.html"

echo "== fsprobe identify against fidentify over the same 5,000 files"
mkdir -p "$work/seeds" "$work/files"
cd "$work/seeds"
i=0
for f in /usr/include/stdio.h /usr/include/stdlib.h /usr/include/string.h /usr/include/errno.h; do
  i=$((i + 1)); cp "$f" "t$i.txt"
  zip -q "a$i.zip" "t$i.txt"; tar cf "a$i.tar" "t$i.txt"; tar czf "a$i.tgz" "t$i.txt"
  gzip -c "t$i.txt" > "t$i.txt.gz"; arj a -y "a$i.arj" "t$i.txt" >/dev/null; gcab -c "a$i.cab" "t$i.txt"
done
soffice -env:UserInstallation=file://"$work"/profile --headless --convert-to rtf t1.txt t2.txt >/dev/null 2>&1 || true
head -20 "$work/pages.list" | while read -r p; do cp "$p" .; done
python3 - <<'PY'
from email.message import EmailMessage
for k in range(4):
    m = EmailMessage()
    m["From"] = f"a{k}@example.invalid"; m["To"] = "b@example.invalid"; m["Subject"] = f"note {k}"
    m.set_content("text of the message\n" * (20 + k))
    open(f"m{k}.eml", "wb").write(bytes(m))
PY
python3 - "$work/seeds" "$work/files" <<'PY'
import os, shutil, sys
seeds = sorted(os.listdir(sys.argv[1]))
seeds = [s for s in seeds if os.path.isfile(os.path.join(sys.argv[1], s))]
for i in range(5000):
    s = seeds[i % len(seeds)]
    shutil.copyfile(os.path.join(sys.argv[1], s), os.path.join(sys.argv[2], f"f{i:05d}-{s}"))
PY
cd "$work/files"
ls > ../list
n=$(wc -l < ../list)
cat -- * > /dev/null
ours=$(best_of_three sh -c "xargs -d '\\n' -a ../list '$fsprobe' identify > ../ours.txt")
peer=$(best_of_three sh -c "xargs -d '\\n' -a ../list fidentify > ../peer.txt")
[ "$(wc -l < ../ours.txt)" = "$n" ] || echo "fsprobe identify answered for $(wc -l < ../ours.txt) of $n files"
echo "files: $n from $(ls "$work/seeds" | wc -l) seeds"
echo "fsprobe identify: $(echo "$n / $ours" | bc -l | xargs printf '%.0f') files/s"
echo "fidentify:        $(echo "$n / $peer" | bc -l | xargs printf '%.0f') files/s"
echo "ratio (fsprobe/fidentify): $(echo "$peer / $ours" | bc -l | xargs printf '%.2f')"
echo "(a shared machine: other builds and tests run at the same time)"
