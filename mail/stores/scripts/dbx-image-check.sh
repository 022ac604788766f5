#!/bin/bash
# Outlook Express 5/6 folder files written by testsupport/make-dbx.py, in a
# FAT image (mkfs.fat and mcopy; one copy deleted again with mdel) and in an
# NTFS image (mkntfs and ntfscp), scanned through the images' records by
# "mailprobe scan IMAGE ID" in both modes and compared with what the
# generator wrote. Prints "dbx-image-ok" when every record matches.
set -e
mailprobe=$1
fsprobe=$2
here=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/testsupport/make-dbx.py" "$tmp/folder.dbx" pad
img=$tmp/fat.img
mkfs.fat -C -F 16 "$img" 16384 >/dev/null
mcopy -i "$img" "$tmp/folder.dbx" ::INBOX.DBX
mcopy -i "$img" "$tmp/folder.dbx" ::GONE.DBX
mdel -i "$img" ::GONE.DBX
images="$img"
if command -v mkntfs >/dev/null && command -v ntfscp >/dev/null; then
  ntfs=$tmp/ntfs.img
  truncate -s 16M "$ntfs"
  mkntfs -q -Q -F "$ntfs" >/dev/null 2>&1
  ntfscp -q "$ntfs" "$tmp/folder.dbx" Inbox.dbx >/dev/null 2>&1
  images="$images $ntfs"
fi
for image in $images; do
  "$fsprobe" ls "$image" > "$tmp/ls.txt"
  while IFS=$'\t' read -r id kind deleted size name; do
    case "$name" in
      *NBOX.DBX|*nbox.dbx|*ONE.DBX|*one.dbx) ;;
      *) continue ;;
    esac
    "$mailprobe" scan "$image" "$id" > "$tmp/scan-$id-tree.txt"
    "$mailprobe" scan "$image" "$id" --raw > "$tmp/scan-$id-raw.txt"
    echo "$(basename "$image")	$id	$deleted	$name	$tmp/scan-$id-tree.txt	$tmp/scan-$id-raw.txt"
  done < "$tmp/ls.txt"
done > "$tmp/scans.txt"
python3 - "$tmp" <<'PY'
import sys
tmp = sys.argv[1]
rows = [l.rstrip("\n").split("\t") for l in open(f"{tmp}/folder.dbx.tsv") if l.strip()]
# tree and chain, then freed blocks: every message; raw: full first blocks
# holding a From line, then the chain
raw_subjects = {"Shifted blocks", "Root entry", "Last live", "Deleted one", "Freed only"}
bad = 0
seen = {}
def check(where, path, wanted):
    global bad
    lines = open(path, encoding="utf-8").read().splitlines()
    if not lines or lines[0] != "store\t5\t2":
        print(where, "store line", lines[:1])
        bad += 1
        return
    got = {}
    for l in lines[1:-1]:
        index, state, folder, date, frm, to, subject, size, offset, names = l.split("\t")
        if subject in got:
            print(where, "twice:", subject)
            bad += 1
        got[subject] = (state, int(size), int(offset), frm.rstrip(" "))
    exp = {}
    for state, offset, subject, frm, length in rows:
        if subject in wanted:
            exp[subject] = ("live" if state == "live" else "deleted", int(length), int(offset), frm)
    if got != exp:
        print(where, "got", got, "expected", exp)
        bad += 1
for line in open(f"{tmp}/scans.txt", encoding="utf-8"):
    image, rid, deleted, name, tree, raw = line.rstrip("\n").split("\t")
    seen[(image, deleted)] = True
    check(f"{image} {name} tree", tree, {r[2] for r in rows})
    check(f"{image} {name} raw", raw, raw_subjects)
if ("fat.img", "0") not in seen or ("fat.img", "1") not in seen:
    print("records missing:", seen)
    bad += 1
if not bad:
    print("dbx-image-ok")
PY
