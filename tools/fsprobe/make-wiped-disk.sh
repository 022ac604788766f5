#!/bin/sh
# Makes, in OUTDIR, disk.img: an MBR disk (320 MiB, sparse) with a FAT16
# partition at sector 2048 (4 sectors per cluster, folders F1 and F2), a
# FAT32 one at 36864 (8 sectors per cluster, folders ALPHA and BETA) and an
# NTFS one at 577536 (4 KiB clusters, made with mkntfs and placed with dd);
# fat16.img, fat32.img and ntfs.img, each partition's own image;
# lost.img, the disk with its partition table (sector 0) zeroed; wiped.img,
# lost.img with every boot sector and its backup zeroed too; and
# layout.txt: "name start data-start sectors-per-cluster" per partition
# (NTFS: its start as data start), read from the boot sectors.
set -e
d=$1
export MTOOLS_SKIP_CHECK=1
p1=2048
n1=32768
p2=36864
n2=540672
p3=577536
n3=65536
img=$d/disk.img
rm -f "$img" "$d"/*.img
truncate -s 320M "$img"
printf 'label: dos\nstart=%d, size=%d, type=6\nstart=%d, size=%d, type=c\nstart=%d, size=%d, type=7\n' \
    $p1 $n1 $p2 $n2 $p3 $n3 | sfdisk -q "$img" >/dev/null 2>&1
printf 'on the first partition\n' > "$d/a.txt"
printf 'on the second partition\n' > "$d/b.txt"
mkfs.fat -F 16 -s 4 -n LOSTFAT16 --offset $p1 "$img" $((n1 / 2)) >/dev/null 2>&1
mcopy -i "$img@@$((p1 * 512))" "$d/a.txt" ::/A.TXT
mmd -i "$img@@$((p1 * 512))" ::/F1 ::/F2
mkfs.fat -F 32 -s 8 -n LOSTFAT32 --offset $p2 "$img" $((n2 / 2)) >/dev/null 2>&1
mmd -i "$img@@$((p2 * 512))" ::/ALPHA ::/BETA
mcopy -i "$img@@$((p2 * 512))" "$d/b.txt" ::/B.TXT
mcopy -i "$img@@$((p2 * 512))" "$d/b.txt" ::/ALPHA/IN.TXT
truncate -s $((n3 * 512)) "$d/ntfs.img"
mkntfs -q -Q -F -c 4096 -s 512 -p $p3 -H 255 -S 63 -L LOSTNTFS "$d/ntfs.img" >/dev/null 2>&1
ntfscp -q "$d/ntfs.img" "$d/a.txt" note.txt >/dev/null 2>&1
dd if="$d/ntfs.img" of="$img" bs=512 seek=$p3 conv=notrunc,sparse status=none
dd if="$img" of="$d/fat16.img" bs=512 skip=$p1 count=$n1 conv=sparse status=none
dd if="$img" of="$d/fat32.img" bs=512 skip=$p2 count=$n2 conv=sparse status=none
cp --sparse=always "$img" "$d/lost.img"
dd if=/dev/zero of="$d/lost.img" bs=512 count=1 conv=notrunc status=none
cp --sparse=always "$d/lost.img" "$d/wiped.img"
ntfs_sectors=$(od -An -t u8 -j 40 -N 8 "$d/ntfs.img" | tr -d ' ')
for s in $p1 $p2 $((p2 + 6)) $p3 $((p3 + ntfs_sectors)); do
    dd if=/dev/zero of="$d/wiped.img" bs=512 seek=$s count=1 conv=notrunc status=none
done
u16() { od -An -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
u8() { od -An -t u1 -j "$2" -N 1 "$1" | tr -d ' '; }
f=$d/fat16.img
data16=$((p1 + $(u16 "$f" 14) + $(u8 "$f" 16) * $(u16 "$f" 22) + $(u16 "$f" 17) * 32 / 512))
f=$d/fat32.img
data32=$((p2 + $(u16 "$f" 14) + $(u8 "$f" 16) * $(u32 "$f" 36)))
{
    echo "fat16 $p1 $data16 $(u8 "$d/fat16.img" 13)"
    echo "fat32 $p2 $data32 $(u8 "$d/fat32.img" 13)"
    echo "ntfs $p3 $p3 $(u8 "$d/ntfs.img" 13)"
} > "$d/layout.txt"
