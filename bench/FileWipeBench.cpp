// One overwrite pass over a 1 GiB file: method 1 (zeros) and method 2
// (random bytes from getrandom) against dd from /dev/zero with
// conv=notrunc,fsync and shred -n 1 over the same file, in the same run.
// The file lies in $WIPE_BENCH_DIR (default /tmp) and is deleted at the end.
#include "platform/win32/DriveTable.h"
#include "sectortools/FileWipe.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr long long kSize = 1ll << 30;
constexpr DWORD kBuffer = WIPE_BUFFER_BYTES; // as the wipe uses

const std::string& HostFile()
{
    static const std::string path = [] {
        const char* base = std::getenv("WIPE_BENCH_DIR");
        return std::string(base && *base ? base : "/tmp") + "/corvessa-wipe-bench.bin";
    }();
    return path;
}

// The file at its full size, written once so that every pass overwrites blocks.
void EnsureFile()
{
    static bool made = false;
    if (made)
        return;
    const std::string command = "dd if=/dev/urandom of='" + HostFile() + "' bs=1M count=1024 status=none";
    if (std::system(command.c_str()) != 0)
        std::abort();
    std::atexit([] { ::unlink(HostFile().c_str()); });
    made = true;
}

void OwnPass(benchmark::State& state, int method)
{
    EnsureFile();
    std::string path;
    if (!HostPathToWindowsPath(HostFile(), path)) {
        state.SkipWithError("no drive for the folder");
        return;
    }
    std::vector<BYTE> buffer(kBuffer);
    for (auto _ : state) {
        int randomFlag = 0;
        FillWipePass(method, 1, buffer.data(), kBuffer, randomFlag);
        if (!OverwriteFile(path.c_str(), buffer.data(), kBuffer, randomFlag)) {
            state.SkipWithError("overwrite failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void Peer(benchmark::State& state, const std::string& command)
{
    EnsureFile();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(command.c_str());
            return;
        }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_WipeMethod1Pass(benchmark::State& state) { OwnPass(state, 1); }
void BM_WipeMethod2Pass(benchmark::State& state) { OwnPass(state, 2); }
void BM_PeerDdZeroFsync(benchmark::State& state)
{
    Peer(state, "dd if=/dev/zero of='" + HostFile() + "' bs=1M count=1024 conv=notrunc,fsync status=none");
}
void BM_PeerShredOnePass(benchmark::State& state) { Peer(state, "shred -n 1 '" + HostFile() + "'"); }

BENCHMARK(BM_WipeMethod1Pass)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerDdZeroFsync)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WipeMethod2Pass)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerShredOnePass)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
