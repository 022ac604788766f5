#!/bin/sh
# Makes OUTDIR/disk.img: an MBR disk with a FAT16 primary partition, an
# extended partition holding a Linux, an NTFS and a FAT32 logical partition,
# and a FAT12 primary partition after it; files are written into the file
# systems. OUTDIR/mmls.txt gets what mmls reads from it.
set -e
d=$1
img=$d/disk.img
rm -f "$img"
truncate -s 120M "$img"
printf 'label: dos\n2048,8192,6\n10240,200704,5\n12288,4096,83\n18432,4096,7\n24576,69632,b\n210944,8192,1\n' |
    sfdisk -q "$img" >/dev/null 2>&1
printf 'first partition\n' > "$d/a.txt"
head -c 70000 /dev/urandom > "$d/b.bin"
# FAT16 primary at 2048
mkfs.fat -F 16 -s 1 -n PRIMARY --offset 2048 "$img" 4096 >/dev/null 2>&1
mmd -i "$img@@1048576" ::/DIR1 ::/DIR1/SUB
mcopy -i "$img@@1048576" "$d/a.txt" ::/A.TXT
mcopy -i "$img@@1048576" "$d/b.bin" ::/DIR1/SUB/B.BIN
# NTFS logical at 18432 (second extended record)
rm -f "$d/ntfs.part"
truncate -s 2M "$d/ntfs.part"
mkntfs -q -F -p 18432 -H 255 -S 63 -L LOGICAL "$d/ntfs.part" >/dev/null 2>&1
ntfscp -q "$d/ntfs.part" "$d/a.txt" note.txt >/dev/null 2>&1
ntfscp -q "$d/ntfs.part" "$d/b.bin" data.bin >/dev/null 2>&1
dd if="$d/ntfs.part" of="$img" bs=512 seek=18432 conv=notrunc status=none
# FAT32 logical at 24576 (third extended record)
mkfs.fat -F 32 -s 1 -n LOGICAL32 --offset 24576 "$img" 34816 >/dev/null 2>&1
mmd -i "$img@@12582912" ::/DEEP ::/DEEP/ER
mcopy -i "$img@@12582912" "$d/b.bin" ::/DEEP/ER/B.BIN
mcopy -i "$img@@12582912" "$d/a.txt" ::/LONG_FILE_NAME.TXT
# FAT12 primary at 210944, after the extended partition
mkfs.fat -F 12 -n LAST --offset 210944 "$img" 4096 >/dev/null 2>&1
mcopy -i "$img@@108003328" "$d/a.txt" ::/LAST.TXT
mmls "$img" > "$d/mmls.txt"
