#!/bin/bash
# Makes the corpus of the ClusterValue fuzz target: the 4-byte payloads of
# clusters 258 and 0xFFFFFFFF, an empty and a short block, and a block with
# bytes after the value.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/ClusterValue"
rm -rf "$out"
mkdir -p "$out"
printf '\002\001\000\000' > "$out/cluster-258"
printf '\377\377\377\377' > "$out/all-ones"
: > "$out/empty"
printf '\002\001' > "$out/short"
printf '\002\001\000\000trailing' > "$out/longer"
echo "$(ls "$out" | wc -l) inputs in $out"
