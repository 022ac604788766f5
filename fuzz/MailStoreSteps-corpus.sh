#!/bin/bash
# Makes the corpus of the MailStoreSteps fuzz target from the corpora of the
# whole-store scans: damaged mailboxes, DBX folder files and personal-folder
# stores (run MailStoreScan-corpus.sh, DbxObjects-corpus.sh and
# PstStore-corpus.sh first), and one more damaged DBX copy.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/MailStoreSteps"
rm -rf "$out"
mkdir -p "$out"
c=$here/corpus
cp "$c/MailStoreScan/netscape-flipped.mbox" "$c/MailStoreScan/eudora-zeroed.mbx" "$c/MailStoreScan/oe4-garbage.mbx" \
   "$c/DbxObjects/pad-flipped.dbx" "$c/DbxObjects/shift.dbx" "$c/PstStore/sample1-deleted.pst" \
   "$c/PstStore/sample1-trees.pst" "$out/"
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
data = bytearray(open(out + '/pad-flipped.dbx', 'rb').read())
# the tree root and the deleted chain pointed into the middle of blocks
for at in (228, 772):
    data[at:at + 4] = (60116 + 7).to_bytes(4, 'little')
open(out + '/pointers.dbx', 'wb').write(bytes(data))
PY
echo "$(ls "$out" | wc -l) inputs in $out"
