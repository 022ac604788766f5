#!/bin/sh
# Makes OUTDIR/disk.img, an MBR disk of SIZE_MIB (default 200, sparse) whose
# volumes lie where the lost-partition search looks for them: a FAT16
# primary partition at sector 63 (the second track), a FAT32 primary at a
# cylinder start, and an extended partition holding an NTFS logical
# partition one track into a cylinder and a FAT16 logical one at a cylinder
# start (255 heads, 63 sectors). SPREAD (default 1) multiplies the cylinder
# numbers, to spread the volumes over a large disk. The first FAT16 holds
# KEEP.TXT and the deleted GONE.TXT, the FAT32 one a folder, the NTFS one a
# note. OUTDIR/mmls.txt gets what mmls reads from it; OUTDIR/lost.img is a
# sparse copy whose partition table (sector 0) is zeroed.
set -e
d=$1
size=${2:-200}
spread=${3:-1}
img=$d/disk.img
cyl=16065
p1=63
p2=$((3 * spread * cyl))
ext=$((13 * spread * cyl))
l5=$((ext + 63))
l6=$((16 * spread * cyl))
rm -f "$img" "$d/lost.img"
truncate -s "${size}M" "$img"
printf 'label: dos\nstart=%d, size=32000, type=6\nstart=%d, size=140000, type=c\nstart=%d, size=%d, type=5\nstart=%d, size=40000, type=7\nstart=%d, size=64000, type=6\n' \
    $p1 $p2 $ext $((l6 + 64000 - ext)) $l5 $l6 | sfdisk -q "$img" >/dev/null 2>&1
export MTOOLS_SKIP_CHECK=1
printf 'kept on the first partition\n' > "$d/keep.txt"
printf 'deleted from the first partition\n' > "$d/gone.txt"
mkfs.fat -F 16 -n PFAT16 --offset $p1 "$img" 16000 >/dev/null 2>&1
mcopy -i "$img@@$((p1 * 512))" "$d/keep.txt" ::/KEEP.TXT
mcopy -i "$img@@$((p1 * 512))" "$d/gone.txt" ::/GONE.TXT
mdel -i "$img@@$((p1 * 512))" ::/GONE.TXT
mkfs.fat -F 32 -s 1 -n PFAT32 --offset $p2 "$img" 70000 >/dev/null 2>&1
mmd -i "$img@@$((p2 * 512))" ::/PHOTOS
mcopy -i "$img@@$((p2 * 512))" "$d/keep.txt" ::/PHOTOS/KEEP.TXT
rm -f "$d/ntfs.part"
truncate -s $((40000 * 512)) "$d/ntfs.part"
mkntfs -q -Q -F -p $l5 -H 255 -S 63 -L LNTFS "$d/ntfs.part" >/dev/null 2>&1
ntfscp -q "$d/ntfs.part" "$d/keep.txt" note.txt >/dev/null 2>&1
dd if="$d/ntfs.part" of="$img" bs=512 seek=$l5 conv=notrunc,sparse status=none
rm -f "$d/ntfs.part"
mkfs.fat -F 16 -n LFAT16 --offset $l6 "$img" 32000 >/dev/null 2>&1
mmls "$img" > "$d/mmls.txt"
cp --sparse=always "$img" "$d/lost.img"
dd if=/dev/zero of="$d/lost.img" bs=512 count=1 conv=notrunc status=none
