#!/bin/sh
# mailprobe render on a small message, then decode of the slot it prints.
set -e
probe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'Subject: t\r\nContent-Type: multipart/mixed; boundary="XY"\r\n\r\n--XY\r\nContent-Type: text/html\r\n\r\n<p>Tom &amp; Jerry</p>\r\n--XY\r\nContent-Type: application/pdf; name="a.pdf"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--XY--\r\n' > "$dir/m.eml"
"$probe" render --html-to-text "$dir/m.eml" > "$dir/out"
grep -q '^Tom & Jerry' "$dir/out"
slot=$(grep -P '^a\.pdf\t' "$dir/out")
set -- $slot
[ "$4" = 1 ]
[ "$("$probe" decode "$dir/m.eml" "$2" "$3" base64)" = ABC ]
"$probe" render --attachments-only "$dir/m.eml" > "$dir/only"
[ "$(head -n 1 "$dir/only" | cut -f 1)" = a.pdf ]
echo render-ok
