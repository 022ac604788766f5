#!/usr/bin/env bash
# Installs what is needed, builds a preset and runs every test of it: the
# debug preset (AddressSanitizer and UndefinedBehaviorSanitizer) by default,
# or the release preset that the run command builds (`tools/test.sh release`).
# Ends with one line on the tests that skipped and why; in CI (CI=true) a
# test skipped for a missing fixture or peer fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
case "$preset" in
  debug|release) ;;
  *) echo "usage: tools/test.sh [debug|release]" >&2; exit 2 ;;
esac
tools/install-deps.sh
jobs=$(nproc)
start=$(date +%s)
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
built=$(date +%s)
skips="$PWD/build/$preset/skipped-tests.txt"
rm -f "$skips"
status=0
CORVESSA_SKIP_LOG="$skips" ctest --preset "$preset" -j "$jobs" || status=$?
end=$(date +%s)
echo "test: $preset preset built in $((built - start)) s, tests ran in $((end - built)) s," \
     "$(df -h --output=avail . | tail -1 | tr -d ' ') left free on the build disk"
python3 tools/skip-summary.py "$skips" "$PWD" || { [ "$status" -ne 0 ] || status=1; }
exit "$status"
