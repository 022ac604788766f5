#!/bin/bash
# Makes the corpus of the Ldm fuzz target from the databases the core tests
# lay out (a two-disk database, a split record, an incomplete split record).
# Argument: the build folder (default build/debug).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/fuzz/corpus/Ldm
mkdir -p "$out"
LDM_CORPUS_DIR=$out "${1:-$root/build/debug}/core/core_tests" --gtest_filter=LdmTest.WritesFuzzCorpus
