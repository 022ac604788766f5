#!/bin/bash
# Makes the corpus of the SysvVolume fuzz target: classic System V and HTFS
# volumes of 512-byte blocks written by testsupport/make-sysv-image.py from
# the published layout, with their trailing zeros cut.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/SysvVolume
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for v in "classic 1" "classic 3" "htfs 1"; do
  set -- $v
  python3 "$here/../testsupport/make-sysv-image.py" "$work/v.img" $1 $2
  python3 -c "import sys; d=open(sys.argv[1],'rb').read().rstrip(b'\0'); open(sys.argv[2],'wb').write(d)" \
    "$work/v.img" "$out/$1-$2"
done
