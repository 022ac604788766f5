#!/usr/bin/env bash
# Builds the program (release preset) and starts the wizard. Without a
# desktop display it runs on Qt's VNC platform (a VNC viewer on
# localhost:5900 shows it); QT_QPA_PLATFORM chooses another, e.g. offscreen.
# --advanced starts the advanced window (Velmorant.exe /s) instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=vnc
  echo "run: no display; the wizard is on VNC at localhost:5900 (QT_QPA_PLATFORM=offscreen runs it unseen)"
fi
if [ "${1:-}" = "--advanced" ]; then
  shift
  exec build/release/wizard/Velmorant.exe /s "$@"
fi
exec build/release/wizard/corvessa "$@"
