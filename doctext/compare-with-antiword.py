#!/usr/bin/python3
# Compares docprobe's Word text with antiword's (76 columns, UTF-8) for
# every .doc of a folder, after runs of spaces are made one space. Prints
# the differing lines as "NAME: - ours" and "NAME: + antiword", file by
# file in name order. Usage: compare-with-antiword.py DOCPROBE FOLDER
import difflib, os, re, subprocess, sys

docprobe, folder = sys.argv[1], sys.argv[2]


def lines(command):
    r = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
    text = r.stdout.decode('utf-8', 'replace')
    return [re.sub(' +', ' ', l).rstrip(' ') for l in text.split('\n')]


for name in sorted(os.listdir(folder)):
    if not name.endswith('.doc'):
        continue
    path = os.path.join(folder, name)
    ours = lines([docprobe, 'text', path])
    theirs = lines(['antiword', '-w', '76', '-m', 'UTF-8.txt', path])
    for l in list(difflib.unified_diff(ours, theirs, n=0, lineterm=''))[2:]:
        if l.startswith('@@'):
            continue
        print('%s: %s %s' % (name, l[0], l[1:]))
