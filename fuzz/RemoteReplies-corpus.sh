#!/bin/bash
# Makes the corpus of the RemoteReplies fuzz target: the reply frames the test
# agent sent while fsprobe info read a FAT16 drive, an NTFS drive and an ISO
# 9660 disc through it, plus discovery answers.
# Usage: RemoteReplies-corpus.sh FSPROBE AGENT [NTFS_IMAGE]
set -e
fsprobe=$(realpath "$1")
agent=$(realpath "$2")
ntfs=${3:+$(realpath "$3")}
out=$(cd "$(dirname "$0")" && pwd)/corpus/RemoteReplies
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1 CORVESSA_DRIVES=$work/none.txt
echo replace > none.txt
mkfs.fat -C -F 16 v.img 20000 >/dev/null
echo text > t && mcopy -i v.img t ::/t.txt
mkdir d && echo one > d/a.txt && genisoimage -quiet -J -o disc.iso d
serve() { # NAME IMAGE SECTOR_SIZE KIND
    rm -f port record log
    REMOTE_AGENT_RECORD=record "$agent" port log 5000 200 "E:\\=$2,$3,$4" &
    local pid=$!
    for _ in $(seq 50); do [ -s port ] && break; sleep 0.1; done
    "$fsprobe" info "remote:127.0.0.1:$(cat port):E:\\" >/dev/null || true
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    cp record "$out/$1"
}
serve fat16-open v.img 512 1
serve iso-open disc.iso 2048 5
[ -n "$ntfs" ] && serve ntfs-open "$ntfs" 512 1
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def answer(t, addr, name):
    body = addr.encode().ljust(40, b'\0') + name.encode().ljust(16, b'\0')
    return struct.pack('<BBHI', 1, t, 0, 56) + body
open(out + '/discovery-present', 'wb').write(answer(3, '0.0.0.0', 'agent'))
open(out + '/discovery-leaving', 'wb').write(answer(9, '127.0.0.2', 'agent'))
# A source of a kind not recognised: the open reply's FAT16 geometry is used as it stands.
g = bytearray(152)
struct.pack_into('<HHHHHHQI', g, 60, 1, 512, 4, 1, 2, 512, 40000, 40)
struct.pack_into('<I', g, 92, 2048)
struct.pack_into('<Q', g, 128, 9970)
frames = struct.pack('<BBHI', 1, 6, 0, 152) + bytes(g) + struct.pack('<BBHIII', 1, 18, 0, 8, 7, 40000)
frames += (struct.pack('<BBHI', 1, 5, 0, 512) + bytes(512)) * 4
open(out + '/unknown-kind-open', 'wb').write(frames)
PY
