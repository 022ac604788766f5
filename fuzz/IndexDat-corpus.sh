#!/bin/bash
# Makes the corpus of the IndexDat fuzz target from the public index files
# of the shared fixtures: the whole history file and the head of the content
# file (its header, directory table and first records).
set -e
fixtures=${1:-$(cd "$(dirname "$0")/../.." && pwd)/shared/fixtures}
out=$(cd "$(dirname "$0")" && pwd)/corpus/IndexDat
cp "$fixtures/real/indexdat/history_ie5_index.dat" "$out/history-ie5"
head -c 26624 "$fixtures/real/indexdat/content_ie5_index.dat" > "$out/content-ie5-head"
# and two files of the test generator: version 4.7, and 5.2 cut in a record
/usr/bin/python3 "$(dirname "$0")/../testsupport/make-indexdat.py" "$out/generated-v47" v47
/usr/bin/python3 "$(dirname "$0")/../testsupport/make-indexdat.py" "$out/generated-cut" cut
