#!/usr/bin/env bash
# Sequential reads through the remote disk link: fsprobe cat of one large
# file (1 GiB by default) on a FAT32 drive served by the test agent on
# loopback, against fsprobe cat of the same file from the image here and a
# plain TCP copy of the same bytes over loopback (python3 sender and
# receiver, 1 MiB writes). 512- and 4,096-byte sectors. Wall time of each
# (median of RUNS), MB/s and the ratios.
# Usage: bench/remote-read-compare.sh FSPROBE AGENT [SIZE_MIB] [RUNS]
set -euo pipefail
fsprobe=$(realpath "${1:?usage: remote-read-compare.sh FSPROBE AGENT [SIZE_MIB] [RUNS]}")
agent=$(realpath "${2:?usage: remote-read-compare.sh FSPROBE AGENT [SIZE_MIB] [RUNS]}")
size=${3:-1024}
runs=${4:-3}
work=$(mktemp -d)
agentpid=
cleanup() { [ -n "$agentpid" ] && kill "$agentpid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export MTOOLS_SKIP_CHECK=1
cd "$work"
head -c "$((size * 1048576))" /dev/urandom > big.bin
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() { # command...
  local s e
  s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
  echo "$e - $s" | bc
}
mbps() { echo "scale=1; $size * 1.048576 / $1" | bc; }

cat > copy.py <<'PY'
import socket, sys, threading
path = sys.argv[1]
server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(1)
got = [0]
def receive():
    c, _ = server.accept()
    while True:
        b = c.recv(1 << 20)
        if not b:
            break
        got[0] += len(b)
    c.close()
t = threading.Thread(target=receive)
t.start()
s = socket.create_connection(server.getsockname())
with open(path, 'rb') as f:
    while True:
        b = f.read(1 << 20)
        if not b:
            break
        s.sendall(b)
s.close()
t.join()
assert got[0] > 0
PY
tcp=$(for i in $(seq "$runs"); do timeit python3 copy.py big.bin; done | median)

echo "file: $size MiB; runs: $runs (median); machine shared with other builds"
echo "plain TCP copy over loopback: ${tcp} s ($(mbps "$tcp") MB/s)"
for ss in 512 4096; do
  img=fat$ss.img
  rm -f "$img"
  truncate -s "$((size + size / 8 + 64))M" "$img"
  mkfs.fat -F 32 -S "$ss" -s "$((4096 / ss))" "$img" >/dev/null
  mcopy -i "$img" big.bin ::/big.bin
  printf 'replace\ndrive E type=3 image=%s fs=FAT32\n' "$work/$img" > local.txt
  echo replace > none.txt
  id=$(CORVESSA_DRIVES=local.txt "$fsprobe" ls E: | awk -F'\t' '$5 == "big.bin" {print $1}')
  CORVESSA_DRIVES=local.txt "$fsprobe" cat E: "$id" | cmp - big.bin
  rm -f port log
  "$agent" port /dev/null 20000 100000000 "E:\\=$work/$img,$ss,1,3,,FAT32" &
  agentpid=$!
  for _ in $(seq 50); do [ -s port ] && break; sleep 0.1; done
  source="remote:127.0.0.1:$(cat port):E:\\"
  CORVESSA_DRIVES=none.txt "$fsprobe" cat "$source" "$id" | cmp - big.bin
  local_s=$(for i in $(seq "$runs"); do timeit env CORVESSA_DRIVES=local.txt "$fsprobe" cat E: "$id"; done | median)
  remote_s=$(for i in $(seq "$runs"); do timeit env CORVESSA_DRIVES=none.txt "$fsprobe" cat "$source" "$id"; done | median)
  kill "$agentpid" 2>/dev/null || true
  wait "$agentpid" 2>/dev/null || true
  agentpid=
  echo "sectors of $ss bytes:"
  echo "  local image:  ${local_s} s ($(mbps "$local_s") MB/s)"
  echo "  remote link:  ${remote_s} s ($(mbps "$remote_s") MB/s)"
  echo "  ratio remote / local (time): $(echo "scale=2; $remote_s / $local_s" | bc)"
  echo "  ratio remote / plain TCP (time): $(echo "scale=2; $remote_s / $tcp" | bc)"
done
