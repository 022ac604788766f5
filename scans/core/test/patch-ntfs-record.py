#!/usr/bin/env python3
"""Patches one MFT record of an NTFS image in place, keeping the record valid.

    patch-ntfs-record.py IMAGE RECORD mft-size BYTES
        sets the data size of the record's unnamed $DATA (the $MFT's own
        record 0: how many records the volume reports)
    patch-ntfs-record.py IMAGE RECORD encrypt -
        sets the encrypted flag (0x4000) of the unnamed $DATA's header
    patch-ntfs-record.py IMAGE RECORD rename NAME
        writes NAME (ASCII, no longer than the old name) into every
        $FILE_NAME attribute of the record and sets its name length

The record is read from the first extent of the $MFT (the boot sector's MFT
cluster), its update sequence undone (the sector ends restored from the
update sequence array), patched, and the update sequence applied again with
the same sequence number, as NTFS writes it.
"""
import struct
import sys


def main():
    image, number, op, value = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    with open(image, "r+b") as f:
        boot = f.read(512)
        sector = struct.unpack_from("<H", boot, 11)[0]
        cluster = sector * boot[13]
        mft = struct.unpack_from("<Q", boot, 48)[0]
        raw = struct.unpack_from("<b", boot, 64)[0]
        size = raw * cluster if raw > 0 else 1 << -raw
        at = mft * cluster + number * size
        f.seek(at)
        rec = bytearray(f.read(size))
        if rec[:4] != b"FILE":
            sys.exit("record %d: no FILE signature" % number)
        usa, count = struct.unpack_from("<HH", rec, 4)
        for i in range(1, count):
            rec[i * sector - 2:i * sector] = rec[usa + 2 * i:usa + 2 * i + 2]
        a = struct.unpack_from("<H", rec, 20)[0]
        patched = 0
        while a + 8 <= size:
            kind, length = struct.unpack_from("<II", rec, a)
            if kind == 0xFFFFFFFF or length == 0:
                break
            if op == "mft-size" and kind == 0x80 and rec[a + 8] == 1 and rec[a + 9] == 0:
                struct.pack_into("<Q", rec, a + 48, int(value))
                patched += 1
            if op == "encrypt" and kind == 0x80 and rec[a + 9] == 0:
                struct.pack_into("<H", rec, a + 12, struct.unpack_from("<H", rec, a + 12)[0] | 0x4000)
                patched += 1
            if op == "rename" and kind == 0x30 and rec[a + 8] == 0:
                v = a + struct.unpack_from("<H", rec, a + 20)[0]
                old = rec[v + 64]
                name = value.encode("utf-16-le")
                if len(value) > old:
                    sys.exit("record %d: new name longer than the old one" % number)
                rec[v + 66:v + 66 + 2 * old] = b"\0" * (2 * old)
                rec[v + 66:v + 66 + len(name)] = name
                rec[v + 64] = len(value)
                patched += 1
            a += length
        if not patched:
            sys.exit("record %d: nothing to patch" % number)
        for i in range(1, count):
            rec[usa + 2 * i:usa + 2 * i + 2] = rec[i * sector - 2:i * sector]
            rec[i * sector - 2:i * sector] = rec[usa:usa + 2]
        f.seek(at)
        f.write(rec)


if __name__ == "__main__":
    main()
