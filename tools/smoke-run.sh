#!/usr/bin/env bash
# The README's run command as a user starts it, unseen: tools/run.sh under
# QT_QPA_PLATFORM=offscreen with a drives file presenting a FAT image as drive
# E:, for the wizard and for the advanced window (--advanced). Each must show
# its first window, then end with 0 within a few seconds of a close request
# (SIGTERM, as the system asks).
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfs.fat -C "$work/card.img" 8192 >/dev/null
cat > "$work/drives.txt" <<END
replace
drive E type=removable image=$work/card.img label=CARD fs=FAT
END

smoke() {
  local what="$1" line="$2"; shift 2
  local log="$work/$what.log"
  local started ended
  started=$(date +%s.%N)
  QT_QPA_PLATFORM=offscreen CORVESSA_DRIVES="$work/drives.txt" bash tools/run.sh "$@" >"$log" 2>&1 &
  local pid=$!
  # The build is done: what remains is install-deps' check, ninja's and the start.
  for _ in $(seq 1 1200); do
    grep -q "$line" "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q "$line" "$log"; then
    echo "smoke: $what: no \"$line\" line" >&2
    cat "$log" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  local shown
  shown=$(date +%s.%N)
  grep "$line" "$log"
  kill -TERM "$pid"
  local status=0
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "smoke: $what: still running 10 s after the close request" >&2
    kill -KILL "$pid" 2>/dev/null || true
    return 1
  fi
  wait "$pid" || status=$?
  ended=$(date +%s.%N)
  if [ "$status" -ne 0 ]; then
    echo "smoke: $what: ended with $status" >&2
    cat "$log" >&2
    return 1
  fi
  awk -v w="$what" -v a="$started" -v b="$shown" -v c="$ended" 'BEGIN {
    printf "smoke: %s shown %.1f s after the run command, ended with 0 %.1f s after the close request\n", w, b - a, c - b }'
}

smoke wizard "the wizard's main menu is shown"
smoke advanced "the advanced window is shown" --advanced
