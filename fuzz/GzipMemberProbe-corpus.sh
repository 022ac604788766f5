#!/bin/bash
# Makes the corpus of the GzipMemberProbe fuzz target: a gzip member of a
# text, a tar.gz, a cut member, a zip and a RAR marker block.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/GzipMemberProbe"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
seq 1 3000 > notes.txt && mkdir t && echo hi > t/a
gzip -c notes.txt > "$out/named.gz"
tar czf "$out/tar.gz" t
head -c 300 "$out/named.gz" > "$out/cut.gz"
zip -q "$out/a.zip" notes.txt
printf 'Rar!\032\007\000' > "$out/rar-marker"
