#!/bin/bash
# The mailboxes written with Python's mailbox module, copied into a FAT image
# by mkfs.fat and mcopy (one copy of each deleted again with mdel), scanned
# through the image's records by "mailprobe scan IMAGE ID" and compared with
# what Python's email package reads. Prints "fat-scan-ok" when every record
# matches.
set -e
mailprobe=$1
fsprobe=$2
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/make-mail-messages.py" "$tmp" >/dev/null
python3 "$here/make-mailboxes.py" "$tmp" "$tmp"
python3 "$here/make-scan-expectations.py" "$tmp"
img=$tmp/mail.img
mkfs.fat -C -F 16 "$img" 16384 >/dev/null
mcopy -i "$img" "$tmp/netscape.mbox" ::NETSCAPE.MBX
mcopy -i "$img" "$tmp/eudora.mbx" ::EUDORA.MBX
mcopy -i "$img" "$tmp/messages.bmf" ::MSGS.BMF
mcopy -i "$img" "$tmp/netscape.mbox" ::GONE1.MBX
mcopy -i "$img" "$tmp/eudora.mbx" ::GONE2.MBX
mcopy -i "$img" "$tmp/messages.bmf" ::GONE3.BMF
mdel -i "$img" ::GONE1.MBX ::GONE2.MBX ::GONE3.BMF
"$fsprobe" ls "$img" > "$tmp/ls.txt"
while IFS=$'\t' read -r id kind deleted size name; do
  "$mailprobe" scan "$img" "$id" > "$tmp/scan-$id.txt"
  echo "$id	$deleted	$size	$name	$tmp/scan-$id.txt"
done < "$tmp/ls.txt" > "$tmp/scans.txt"
python3 - "$tmp" <<'PY'
import sys
tmp = sys.argv[1]
expected = {}
for kind, sep in (("netscape.mbox", 0), ("eudora.mbx", 0), ("messages.bmf", 5)):
    rows = [l.rstrip("\n").split("\t") for l in open(f"{tmp}/{kind}.expect.tsv", encoding="ascii") if l.strip()]
    expected[kind] = rows
store_of = {"netscape.mbox": "3\t4", "eudora.mbx": "2\t3", "messages.bmf": "9\t12"}
file_of = {"NETSCAPE.MBX": "netscape.mbox", "EUDORA.MBX": "eudora.mbx", "MSGS.BMF": "messages.bmf",
           "GONE1.MBX": "netscape.mbox", "GONE2.MBX": "eudora.mbx", "GONE3.BMF": "messages.bmf"}
def text(hexed):
    return bytes.fromhex(hexed).decode("cp932", "replace").replace("\t", " ")
bad = 0
records = 0
deleted_records = 0
for line in open(f"{tmp}/scans.txt", encoding="utf-8"):
    rid, deleted, size, name, out = line.rstrip("\n").split("\t")
    key = next((k for k in file_of if name.endswith(k[1:])), None)
    if not key:
        continue
    kind = file_of[key]
    records += 1
    deleted_records += deleted == "1"
    lines = open(out, encoding="utf-8").read().splitlines()
    def fail(what):
        global bad
        bad += 1
        print(f"{name} ({rid}): {what}")
    if lines[0] != "store\t" + store_of[kind]:
        fail("store line " + lines[0])
    rows = expected[kind]
    got = [l.split("\t") for l in lines[1:-1]]
    if len(got) != len(rows):
        fail(f"{len(got)} messages, expected {len(rows)}")
        continue
    live = 0
    for g, e in zip(got, rows):
        index, state, folder, date, frm, to, subject, msize, offset, names = g
        off, length, dele, efrm, eto, esubj, edate, enames = e
        exp_state = "deleted" if dele == "1" else "live"
        live += exp_state == "live"
        checks = [("state", state, exp_state), ("offset", offset, off), ("size", msize, length),
                  ("from", frm.rstrip(" "), text(efrm)), ("to", to.rstrip(" "), text(eto)),
                  ("subject", subject, text(esubj)), ("date", date, edate)]
        if enames:
            checks.append(("names", names, "|".join(text(n) for n in enames.split("|"))))
        for what, a, b in checks:
            if a != b:
                fail(f"message {index} {what}: {a!r} != {b!r}")
    if lines[-1] != f"total\t{live}\t{len(rows) - live}":
        fail("total line " + lines[-1])
if records != 6 or deleted_records != 3:
    print(f"{records} records, {deleted_records} deleted")
    bad += 1
if not bad:
    print("fat-scan-ok")
PY
