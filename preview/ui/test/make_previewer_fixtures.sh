#!/bin/sh
# Writes the Previewer's fixture folder into DIR once (later calls find it
# made), under a lock for parallel tests: a JPEG by ImageMagick, a 3 MB text
# of the licence texts, an RTF by LibreOffice, an upper-case INDEX.HTML that
# holds no HTML, a page of the Debian reference, a ZIP with a folder and a
# nested ZIP, a binary and an empty file.
set -e
dir=$1
[ -n "$dir" ] || { echo "usage: $0 DIR" >&2; exit 2; }
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9
[ "$dir/done" -nt "$0" ] && exit 0
rm -rf "$dir"/work.*
work=$(mktemp -d "$dir/work.XXXXXX")
export HOME="$work"
cd "$work"
convert -seed 3 -size 160x120 plasma:fractal -depth 8 -quality 90 "$dir/PHOTO.JPG"
: > big.txt
while [ "$(stat -c %s big.txt)" -lt 3145728 ]; do cat /usr/share/common-licenses/GPL-3 >> big.txt; done
head -c 3145728 big.txt > "$dir/BIG.TXT"
printf 'Recovered letter\nwith a second paragraph.\n' > letter.txt
timeout 300 soffice --headless "-env:UserInstallation=file://$work/profile" --convert-to rtf letter.txt >/dev/null 2>&1
[ -s letter.rtf ] || { echo "LibreOffice wrote no RTF" >&2; exit 1; }
cp letter.rtf "$dir/LETTER.RTF"
printf 'Plain words, no markup at all.\n' > "$dir/INDEX.HTML"
cp /usr/share/debian-reference/ch01.en.html "$dir/ch01.en.html"
mkdir -p tree/docs/deep inner
printf 'first\n' > tree/docs/a.txt
printf 'second\n' > tree/docs/deep/b.txt
printf 'inner member\n' > inner/c.txt
(cd inner && zip -q ../tree/nested.zip c.txt)
(cd tree && zip -q -r "$dir/ARCHIVE.ZIP" docs nested.zip)
printf '\000\001\002\003\377\376binary\000\000' > "$dir/BLOB.BIN"
head -c 3000 /dev/zero >> "$dir/BLOB.BIN"
: > "$dir/EMPTY.DAT"
cd "$dir"
rm -rf "$work"
touch "$dir/done"
