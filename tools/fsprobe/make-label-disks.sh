#!/bin/sh
# Makes the disks of the disk-label search tests in OUTDIR, each with the
# listing of its peer beside it:
#  mbr.img   sfdisk MBR: FAT16 primary, an extended chain of a FAT16 and an
#            NTFS logical partition, a type-0x42 partition holding FAT16,
#            NTFS and FAT12 volumes laid end to end (the volume after NTFS
#            starts one sector after its count), and an ext2 partition of
#            type 0x83; mmls-dos.txt.
#  sun.img   sfdisk Sun label with big-endian UFS (makefs -B big) in slices
#            0 and 1; mmls-sun.txt.
#  bsd.img   util-linux fdisk's BSD label nested in a 0xA5 partition, with
#            little-endian UFS in slices a and b and one more in slice j;
#            obsd.img is the same disk with the partition typed 0xA6;
#            mmls-bsd.txt.
#  aligned.img  sfdisk disk with 1 MiB-aligned FAT32, NTFS and ext2
#            partitions; mmls-aligned.txt; wiped.img the same with sector 0
#            zeroed.
# makefs leaves a UFS superblock's mount-point field empty; the kernel
# fills it when the file system is mounted. Sun slice 0 and BSD slices a
# and j are given the name they would have after a mount; Sun slice 1 and
# BSD slice b stay as makefs left them, never mounted.
set -e
d=$1
export MTOOLS_SKIP_CHECK=1
printf 'a note\n' > "$d/note.txt"
mkdir -p "$d/tree/sub"
printf 'hello\n' > "$d/tree/a.txt"
seq 1 3000 > "$d/tree/sub/b.txt"

ufs() { # ufs IMAGE ENDIAN BYTES MOUNTPOINT
    makefs -t ffs -B "$2" -s "$3" "$1" "$d/tree" >/dev/null
    printf '%s' "$4" | dd of="$1" bs=1 seek=$((8192 + 212)) conv=notrunc status=none
}
ntfs() { # ntfs IMAGE SECTORS START LABEL
    rm -f "$1"
    truncate -s $(($2 * 512)) "$1"
    mkntfs -q -Q -F -p "$3" -H 255 -S 63 -L "$4" "$1" >/dev/null 2>&1
}
put() { # put IMAGE DISK SECTOR [SKIP]
    dd if="$1" of="$2" bs=512 seek=$3 skip=${4:-0} conv=notrunc,sparse status=none
}

# The MBR disk.
img=$d/mbr.img
rm -f "$img"
truncate -s 128M "$img"
p1=2048; ext=40960; l5=43008; l6=63488; dyn=131072; lin=202752
printf 'label: dos\nstart=%d, size=32768, type=6\nstart=%d, size=%d, type=5\nstart=%d, size=16384, type=6\nstart=%d, size=40960, type=7\nstart=%d, size=65536, type=42\nstart=%d, size=%d, type=83\n' \
    $p1 $ext $((l6 + 40960 - ext)) $l5 $l6 $dyn $lin $((262144 - lin)) | sfdisk -q "$img" >/dev/null 2>&1
mkfs.fat -F 16 -s 1 -n PFAT16 --offset $p1 "$img" 16384 >/dev/null
mkfs.fat -F 16 -s 1 -n LFAT16 --offset $l5 "$img" 8192 >/dev/null
ntfs "$d/part" 40960 $l6 LNTFS
put "$d/part" "$img" $l6
mkfs.fat -F 16 -s 1 -n DYNFAT --offset $dyn "$img" 8192 >/dev/null
ntfs "$d/part" 20000 $((dyn + 16384)) DYNNTFS
put "$d/part" "$img" $((dyn + 16384))
mkfs.fat -F 12 -s 4 -n DYNTAIL --offset $((dyn + 16384 + 20000)) "$img" 4096 >/dev/null
mke2fs -q -F -t ext2 -L LINUX -E offset=$((lin * 512)) "$img" $(((262144 - lin) / 2))k
rm -f "$d/part"
mmls -t dos "$img" > "$d/mmls-dos.txt"

# The Sun disk: slice 0 from sector 0 keeps the label in its first sector.
img=$d/sun.img
rm -f "$img"
truncate -s 64M "$img"
printf 'start=0, size=32130, type=4\nstart=32130, size=64260, type=8\n' | sfdisk -q --label sun "$img" >/dev/null 2>&1
ufs "$d/u1" big 16384000 /usr
ufs "$d/u2" big 32768000 ""
put "$d/u1" "$img" 1 1
put "$d/u2" "$img" 32130
mmls -t sun "$img" > "$d/mmls-sun.txt"

# The BSD disks.
img=$d/bsd.img
rm -f "$img"
truncate -s 64M "$img"
printf 'o\nn\np\n1\n2048\n+40M\nt\na5\nw\n' | fdisk "$img" >/dev/null 2>&1
printf 'b\ny\nn\na\n4096\n+16M\nn\nb\n40960\n+16M\nn\nj\n75776\n+3M\nt\na\n7\nt\nb\n7\nt\nj\n7\nw\n' | fdisk "$img" >/dev/null 2>&1
ufs "$d/u1" little 16384000 /
ufs "$d/u2" little 16384000 ""
ufs "$d/u3" little 3145728 /tmp
put "$d/u1" "$img" 4096
put "$d/u2" "$img" 40960
put "$d/u3" "$img" 75776
mmls -t bsd -o 2048 "$img" > "$d/mmls-bsd.txt"
cp --sparse=always "$img" "$d/obsd.img"
sfdisk -q --part-type "$d/obsd.img" 1 a6 >/dev/null 2>&1
rm -f "$d/u1" "$d/u2" "$d/u3"

# The aligned disk and its wiped copy.
img=$d/aligned.img
rm -f "$img"
truncate -s 200M "$img"
printf 'label: dos\nstart=2048, size=143360, type=c\nstart=145408, size=81920, type=7\nstart=227328, size=%d, type=83\n' \
    $((409600 - 227328)) | sfdisk -q "$img" >/dev/null 2>&1
mkfs.fat -F 32 -s 1 -n AFAT32 --offset 2048 "$img" 71680 >/dev/null
ntfs "$d/part" 81920 145408 ANTFS
put "$d/part" "$img" 145408
rm -f "$d/part"
mke2fs -q -F -t ext2 -L AEXT2 -E offset=$((227328 * 512)) "$img" $(((409600 - 227328) / 2))k
mmls -t dos "$img" > "$d/mmls-aligned.txt"
cp --sparse=always "$img" "$d/wiped.img"
dd if=/dev/zero of="$d/wiped.img" bs=512 count=1 conv=notrunc status=none
