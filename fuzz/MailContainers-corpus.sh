#!/bin/bash
# Makes the corpus of the MailContainers fuzz target: each element kind with
# none, one, a block's worth and one more than a block of elements, and a
# count that is not a whole number of elements.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/MailContainers"
rm -rf "$out"
mkdir -p "$out"
python3 - "$out" <<'PY'
import os, sys
out = sys.argv[1]
def save(name, kind, body):
    open(os.path.join(out, name), 'wb').write(bytes([kind]) + body)
def pattern(n):
    return bytes((i * 7 + 1) % 256 for i in range(n))
save('messages-none', 0, b'')
save('messages-one', 3, pattern(38096))
save('messages-two-part', 6, pattern(2 * 38096 + 100))
save('entries-one', 1, pattern(24))
save('entries-block', 4, pattern(24 * 512))
save('entries-block-more', 7, pattern(24 * 513 + 5))
save('indexes-block', 2, pattern(4 * 512))
save('indexes-two-blocks-more', 5, pattern(4 * 1025 + 3))
PY
