#!/bin/bash
# Mail stores of every kind in a FAT image (mkfs.fat and mcopy): mailboxes
# written with Python's mailbox module, a DBX folder file of make-dbx.py and
# the real personal-folder stores. "mailprobe scan IMAGE ID --steps" must
# print what "mailprobe scan IMAGE ID" prints, in the same order, apart from
# the DBX message that the step source lets through a second time. Prints
# "steps-ok" when every record matches.
set -e
mailprobe=$1
fsprobe=$2
here=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/mail/stores/make-mail-messages.py" "$tmp" >/dev/null
python3 "$here/mail/stores/make-mailboxes.py" "$tmp" "$tmp"
python3 "$here/testsupport/make-dbx.py" "$tmp/folder.dbx" pad
img=$tmp/mail.img
mkfs.fat -C -F 16 "$img" 16384 >/dev/null
mcopy -i "$img" "$tmp/netscape.mbox" ::NETSCAPE.MBX
mcopy -i "$img" "$tmp/eudora.mbx" ::EUDORA.MBX
mcopy -i "$img" "$tmp/folder.dbx" ::INBOX.DBX
for pst in sample1 sample2 dist-list; do
  f=$here/../shared/fixtures/real/mail/$pst.pst
  [ -f "$f" ] || f=/work/shared/fixtures/real/mail/$pst.pst
  [ -f "$f" ] && mcopy -i "$img" "$f" "::$(echo $pst | tr a-z- A-Z_ | cut -c1-8).PST"
done
"$fsprobe" ls "$img" > "$tmp/ls.txt"
bad=0
records=0
while IFS=$'\t' read -r id kind deleted size name; do
  "$mailprobe" scan "$img" "$id" > "$tmp/whole.txt" || continue
  "$mailprobe" scan "$img" "$id" --steps > "$tmp/steps.txt"
  records=$((records + 1))
  # The index column differs where a message comes twice.
  grep -v '^total' "$tmp/whole.txt" | cut -f2- > "$tmp/w"
  grep -v '^total' "$tmp/steps.txt" | cut -f2- > "$tmp/s"
  case "$name" in
    *INBOX.DBX)
      # the chain's deleted message, found again in the freed blocks
      repeat=$(grep -c $'\tDeleted one\t' "$tmp/s" || true)
      if [ "$repeat" != 2 ]; then echo "$name: $repeat copies of the deleted message"; bad=1; fi
      awk -F'\t' '!($6 == "Deleted one" && seen++)' "$tmp/s" > "$tmp/s1"
      mv "$tmp/s1" "$tmp/s" ;;
  esac
  if ! cmp -s "$tmp/w" "$tmp/s"; then
    echo "$name ($id): the steps differ"; diff "$tmp/w" "$tmp/s" | head -5; bad=1
  fi
done < "$tmp/ls.txt"
[ "$records" -ge 3 ] || { echo "$records records"; bad=1; }
[ $bad = 0 ] && echo steps-ok
