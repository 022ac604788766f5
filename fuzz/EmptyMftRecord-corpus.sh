#!/bin/bash
# Makes the corpus of the EmptyMftRecord fuzz target: MFT records of the
# shared NTFS image as they lie there (a folder's, a live file's, two deleted
# files'), and a record cut short.
# Usage: EmptyMftRecord-corpus.sh NTFS-IMAGE
set -e
image=$(realpath "$1")
out=$(cd "$(dirname "$0")" && pwd)/corpus/EmptyMftRecord
# The MFT's first cluster from the boot sector, in bytes.
read -r spc mftc < <(python3 - "$image" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read(512)
print(b[13], struct.unpack_from('<Q', b, 48)[0])
PY
)
base=$((mftc * spc * 512))
for n in 64 70 71 72; do
  dd if="$image" of="$out/record-$n" bs=1024 skip=$((base / 1024 + n)) count=1 status=none
done
head -c 300 "$out/record-71" > "$out/record-71-cut"
