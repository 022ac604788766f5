#!/bin/bash
# Makes the corpus of the ClusterScans fuzz target: a FAT12 image made by
# mkfs.fat and mtools whose folder trees were removed with mdeltree and
# whose root entries were then reused (lost trees), with deleted mailboxes
# made by formail; a small NTFS image made by mkntfs and ntfscp with a
# mailbox (its backup boot sector zeroed). Trailing zero bytes are cut: the target reads them back as zeros.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/ClusterScans
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1
mkdir -p "$out"
cut_zeros() { python3 -c "import sys; d=open(sys.argv[1],'rb').read().rstrip(b'\0'); open(sys.argv[2],'wb').write(d)" "$1" "$2"; }
echo hello > s.txt
: > e
for i in 1 2 3; do printf 'From: -\nSubject: n%d\n\nbody %d\n' $i $i | formail -ds; done > ns.mbx
mkfs.fat -C -F 12 fat.img 400 >/dev/null
mmd -i fat.img ::/keep ::/gone ::/gone/a ::/gone/a/b ::/mail
mcopy -i fat.img s.txt ::/keep/k.txt
mcopy -i fat.img s.txt ::/gone/a/b/b.txt
mcopy -i fat.img ns.mbx ::/mail/ns.mbx
mdel -i fat.img ::/mail/ns.mbx
mdeltree -i fat.img ::/gone
for i in 1 2 3; do mcopy -i fat.img e ::/E$i.TXT; mcopy -i fat.img e ::/mail/E$i.TXT; done
cut_zeros fat.img "$out/fat12-lost-trees"
truncate -s 2M ntfs.img
mkntfs -F -Q -q -s 512 -c 512 ntfs.img >/dev/null 2>&1
ntfscp -q ntfs.img ns.mbx ns.mbx
ntfscp -q ntfs.img s.txt s.txt
python3 -c "import sys; d=bytearray(open(sys.argv[1],'rb').read()); d[-512:]=bytes(512); open(sys.argv[1],'wb').write(d)" ntfs.img
cut_zeros ntfs.img "$out/ntfs-mailbox"
