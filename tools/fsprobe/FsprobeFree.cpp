// fsprobe free SOURCE: the bytes of the volume's free clusters, as the free
// cluster stream delivers them, on stdout.
#include "tools/fsprobe/Fsprobe.h"

#include "core/DiskVolume.h"
#include "core/FreeClusterStream.h"

#include <cstdio>
#include <vector>

int RunFree(CRecoveryEngine& engine)
{
    CDiskVolume* volume = engine.GetVolume();
    if (!volume)
        return 1;
    CFreeClusterStream stream(volume);
    if (!stream.Open()) {
        fprintf(stderr, "fsprobe: out of memory\n");
        return 1;
    }
    // Small enough that the copy from the page cache stays in the cache.
    std::vector<BYTE> piece(256 << 10);
    for (;;) {
        ULONGLONG got = stream.Read(piece.data(), piece.size());
        if (got && fwrite(piece.data(), 1, (size_t)got, stdout) != got) {
            fprintf(stderr, "fsprobe: write error\n");
            return 1;
        }
        if (got < piece.size())
            break;
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
