#!/bin/bash
# Makes the corpus of the NtfsIndex fuzz target from the shared NTFS
# fixtures: a folder's MFT record (read from $MFT with icat) followed by up
# to 16 of its index records ($INDEX_ALLOCATION, attribute type 160).
#   fuzz/NtfsIndex-corpus.sh [FIXTURES]   (default ../shared/fixtures)
set -euo pipefail
cd "$(dirname "$0")"
fixtures=${1:-../../shared/fixtures}
out=corpus/NtfsIndex
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_one() { # image record name
  local img=$fixtures/$1.img
  icat "$img" 0 > "$work/mft"
  icat "$img" "$2-160" > "$work/index" 2>/dev/null || : > "$work/index"
  { dd if="$work/mft" bs=1024 skip="$2" count=1 status=none
    dd if="$work/index" bs=4096 count=16 status=none; } > "$out/$3"
}
make_one ntfs-basic 5 basic-root
make_one ntfs-basic 64 basic-docs
make_one ntfs-basic 69 basic-many
make_one ntfs-basic 67 basic-compressed-small
make_one ntfs-many 5 many-root
make_one ntfs-many 64 many-big
make_one ntfs-many 65 many-frag
