#!/usr/bin/env python3
"""Per-type counts of the files a carver wrote, against the originals.

Usage: carve-tally.py ORIGINALS CLUSTER_BYTES [--fragmented LIST] TOOL=DIR ...

A written file is whole when its SHA-1 equals an original's, and whole+pad
when it is an original followed by zero bytes up to the end of its last
cluster (what a carver that ends files at a cluster boundary writes). The
type is the written file's extension. Prints one row per type and tool:
files written, whole, whole+pad, bytes written; then a table of whole+pad
counts with one column per tool. With a LIST of original names (one a
line), a second table counts the whole+pad files of those originals alone
(the fragmented ones), beside how many there are of each type.
"""
import hashlib
import os
import sys


def sha1(data):
    return hashlib.sha1(data).hexdigest()


def holds(data, heads, short, sums, block):
    """True when some original's bytes begin data."""
    for n, whole in heads.get(sha1(data[:block]), []):
        if n <= len(data) and sha1(data[:n]) == whole:
            return True
    return any(n <= len(data) and sha1(data[:n]) in sums for n in short)


def main():
    originals, cluster = sys.argv[1], int(sys.argv[2])
    args = sys.argv[3:]
    chosen = set()
    if args[:1] == ['--fragmented']:
        with open(args[1]) as f:
            chosen = {line.strip() for line in f if line.strip()}
        args = args[2:]
    tools = [a.split('=', 1) for a in args]
    sums, sizes = set(), set()
    # Originals by the SHA-1 of their first block: (length, SHA-1) of each;
    # the lengths of those shorter than a block.
    block = 512
    heads, short = {}, set()
    # SHA-1 of each chosen original, and how many of each type there are.
    chosen_sums, chosen_types = {}, {}
    for name in os.listdir(originals):
        with open(os.path.join(originals, name), 'rb') as f:
            data = f.read()
        sums.add(sha1(data))
        sizes.add(len(data))
        if len(data) >= block:
            heads.setdefault(sha1(data[:block]), []).append((len(data), sha1(data)))
        else:
            short.add(len(data))
        if name in chosen:
            ext = name.rsplit('.', 1)[1].lower() if '.' in name else '-'
            chosen_sums[sha1(data)] = ext
            chosen_types[ext] = chosen_types.get(ext, 0) + 1
    skip = {'report.xml', 'audit.txt'}
    table = {}
    # Per type and tool: the chosen originals written whole (+pad).
    chosen_table = {}
    print('%-12s %-8s %6s %6s %6s %6s %12s' % ('tool', 'type', 'files', 'whole', '+pad', 'holds', 'bytes'))
    for tool, folder in tools:
        rows = {}
        for root, _, files in os.walk(folder):
            for name in files:
                if name in skip or name.endswith('.log'):
                    continue
                with open(os.path.join(root, name), 'rb') as f:
                    data = f.read()
                ext = name.rsplit('.', 1)[1].lower() if '.' in name else '-'
                row = rows.setdefault(ext, [0, 0, 0, 0, 0])
                row[0] += 1
                row[3] += len(data)
                if holds(data, heads, short, sums, block):
                    row[4] += 1
                whole = sha1(data)
                if whole in sums:
                    row[1] += 1
                    row[2] += 1
                else:
                    # An original of length n followed by zeros to the cluster end.
                    whole = None
                    stripped = len(data.rstrip(b'\0'))
                    for n in sorted(s for s in sizes if stripped <= s < len(data) and len(data) - s < cluster):
                        if sha1(data[:n]) in sums:
                            row[2] += 1
                            whole = sha1(data[:n])
                            break
                if whole in chosen_sums:
                    counts = chosen_table.setdefault(chosen_sums[whole], {})
                    counts[tool] = counts.get(tool, 0) + 1
        for ext in sorted(rows):
            r = rows[ext]
            print('%-12s %-8s %6d %6d %6d %6d %12d' % (tool, ext, r[0], r[1], r[2], r[4], r[3]))
            table.setdefault(ext, {})[tool] = r[2]
    print()
    print('whole+pad   ' + ''.join('%12s' % t for t, _ in tools))
    for ext in sorted(table):
        print('%-12s' % ext + ''.join('%12d' % table[ext].get(t, 0) for t, _ in tools))
    if chosen:
        print()
        print('fragmented  %12s' % 'originals' + ''.join('%12s' % t for t, _ in tools))
        for ext in sorted(chosen_types):
            counts = chosen_table.get(ext, {})
            print('%-12s%12d' % (ext, chosen_types[ext]) + ''.join('%12d' % counts.get(t, 0) for t, _ in tools))


if __name__ == '__main__':
    main()
