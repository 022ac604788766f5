#!/bin/bash
# htmlprobe text and dump against w3m -dump on the largest HTML pages of
# /usr/share/doc and a 50 MB page of debian-reference chapters: seconds and
# peak memory of each, interleaved, median of three runs.
# bench/html-big-pages.sh [build/release]
set -e
build=${1:-build/release}
probe=$build/tools/htmlprobe/htmlprobe
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
big=$tmp/debref-50mb.html
: > "$big"
while [ "$(stat -c %s "$big")" -lt 52428800 ]; do cat /usr/share/debian-reference/ch*.en.html >> "$big"; done
median() { grep -E '^[0-9.]+ [0-9]+$' "$1" | sort -n | sed -n 2p; }
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
sums="0 0 0 0 0 0"
pages=$(find /usr/share/doc -type f -name '*.html' -printf '%s %p\n' 2>/dev/null | sort -rn | head -20 | cut -d' ' -f2-)
for page in $pages "$big"; do
  rm -f "$tmp"/t.*
  for i in 1 2 3; do
    /usr/bin/time -f "%e %M" w3m -dump -cols 100 -T text/html "$page" > /dev/null 2>> "$tmp/t.w3m" || true
    /usr/bin/time -f "%e %M" "$probe" text "$page" --width 800 > /dev/null 2>> "$tmp/t.text" || true
    /usr/bin/time -f "%e %M" "$probe" dump "$page" > /dev/null 2>> "$tmp/t.dump" || true
  done
  read -r ws wm <<< "$(median "$tmp/t.w3m")"
  read -r ts tm <<< "$(median "$tmp/t.text")"
  read -r ds dm <<< "$(median "$tmp/t.dump")"
  if [ "$page" != "$big" ]; then
    sums=$(echo "$sums" | awk -v a="$ws $wm $ts $tm $ds $dm" '{split(a, v, " "); for (i = 1; i <= 6; i++) $i += v[i]; print}')
  fi
  printf '%9d bytes  w3m %6.2f s %7d KB  text %6.2f s (%.2fx) %7d KB (%.2fx)  dump %6.2f s (%.2fx) %7d KB (%.2fx)  %s\n' \
    "$(stat -c %s "$page")" "$ws" "$wm" "$ts" "$(echo "$ts / $ws" | bc -l)" "$tm" "$(echo "$tm / $wm" | bc -l)" \
    "$ds" "$(echo "$ds / $ws" | bc -l)" "$dm" "$(echo "$dm / $wm" | bc -l)" "$(basename "$page")"
done
read -r ws wm ts tm ds dm <<< "$sums"
printf '20 largest pages summed: w3m %.2f s %d KB  text %.2fx time %.2fx memory  dump %.2fx time %.2fx memory\n' \
  "$ws" "$wm" "$(echo "$ts / $ws" | bc -l)" "$(echo "$tm / $wm" | bc -l)" "$(echo "$ds / $ws" | bc -l)" "$(echo "$dm / $wm" | bc -l)"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
