#!/usr/bin/env python3
# pff-attachments-match.py PFFEXPORT_DIR OURS_DIR: every file attachment that
# pffexport wrote (the files directly in its "Attachments" folders) is among
# the files below OURS_DIR, byte for byte, as often as pffexport wrote it.
# Exit 1 with a line saying how many differ otherwise.
import hashlib
import os
import sys

def digests(top, direct):
    out = []
    for folder, _, files in os.walk(top):
        if direct and os.path.basename(folder) != 'Attachments':
            continue
        out += [hashlib.sha1(open(os.path.join(folder, n), 'rb').read()).hexdigest() for n in files
                if not n.endswith('.desc')]
    return sorted(out)

theirs = digests(sys.argv[1], True)
ours = digests(sys.argv[2], False)
missing = [d for d in set(theirs) if theirs.count(d) > ours.count(d)]
if missing:
    print(sys.argv[2], 'attachments differ:', len(theirs), 'from pffexport,', len(ours), 'ours')
sys.exit(1 if missing else 0)
