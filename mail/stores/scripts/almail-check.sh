#!/bin/bash
# Two AL-Mail accounts (folders, boxes, entry.ini titles and trash.box lists
# written from the client's public description) copied into a FAT image by
# mkfs.fat and mtools, one box deleted with mdeltree, listed by
# "mailprobe almail IMAGE". Prints "almail-ok" when the pseudo records and
# the trashed messages are as written.
set -e
mailprobe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
img=$tmp/al.img
mkfs.fat -C -n ALMAIL "$img" 8192 >/dev/null
printf 'X-ALMail-Status: 0\r\nFrom: a@b.jp\r\nSubject: s\r\n\r\nbody\r\n' > 1.alm
head -c 1000 /dev/zero > 2.alm
head -c 70 /dev/zero > 3.alm
head -c 12 /dev/zero > 4.alm
printf 'Title=Private\r\n' > entry.ini
printf 'inbox.box\\2\r\nprivate.box\\4\r\n' > trash.box
mmd -i "$img" ::/Mail ::/Mail/account_a ::/Mail/account_a/inbox.box ::/Mail/account_a/private.box \
    ::/Mail/account_b ::/Mail/account_b/outbox.box ::/Mail/account_b/old.box
mcopy -i "$img" 1.alm 2.alm ::/Mail/account_a/inbox.box/
mcopy -i "$img" 4.alm entry.ini ::/Mail/account_a/private.box/
mcopy -i "$img" trash.box ::/Mail/account_a/
mcopy -i "$img" 3.alm ::/Mail/account_b/outbox.box/
mcopy -i "$img" 1.alm ::/Mail/account_b/old.box/
mdeltree -i "$img" ::/Mail/account_b/old.box
"$mailprobe" almail "$img" | sort > got.txt
size1=$(stat -c %s 1.alm)
{
  printf 'account\t\\Mail\\account_a\t1\n'
  printf 'account\t\\Mail\\account_b\t0\n'
  printf 'box\t.box(account_b)\t%s\t7\n' "$size1"
  printf 'box\tOutbox.box(account_b)\t70\t7\n'
  printf 'box\tPrivate.box(account_a)\t12\t7\n'
  printf 'box\t受信箱.box(account_a)\t%s\t7\n' "$((size1 + 1000))"
  printf 'trash\t2.alm\t1000\n'
  printf 'trash\t4.alm\t12\n'
} | sed 's/Outbox.box/送信箱.box/' | sort > want.txt
if diff want.txt got.txt; then echo almail-ok; fi
