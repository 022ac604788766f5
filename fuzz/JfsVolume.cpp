// The AIX JFS mount and inodes over the fuzz input, and the first inodes'
// files read a little through their run lists (JFS folders list nothing).
#include "fuzz/UnixVolumeWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WalkUnixVolume(data, size, UNIX_FS_JFS);
    CInputVolume v(data, size);
    v.m_sectorSize = 512;
    v.m_partition.m_fsCode = UNIX_FS_JFS;
    if (!v.MountUnixVolume())
        return 0;
    std::vector<BYTE> piece(65536);
    for (DWORD n = 0; n < 64; ++n) {
        CEntryReader file(&v);
        if (file.OpenInode(n))
            file.ReadAt(piece.data(), 0, piece.size());
    }
    return 0;
}
