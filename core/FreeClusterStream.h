// CFreeClusterStream: the free clusters of a volume, in cluster order, as
// one byte sequence (FAT copy 0 on FAT, the cluster bitmap on NTFS). A
// cluster larger than a request is handed out in whole sectors.
#pragma once

#include "core/ByteStream.h"

class CDiskVolume;

class CFreeClusterStream : public ByteStream {
public:
    explicit CFreeClusterStream(CDiskVolume* volume);

    ULONGLONG ReadRaw(BYTE* buffer, ULONGLONG count) override;

    // The cluster the next read starts in; last cluster + 1 at the end.
    DWORD GetCurrentCluster() const { return m_cluster; }

private:
    // The next free cluster after k; the end value when none.
    DWORD NextFreeAfter(DWORD k) const;

    CDiskVolume* m_volume;
    DWORD m_cluster = 0;
    DWORD m_lastCluster = 0;
    // Sectors of m_cluster already handed out.
    DWORD m_sectorInCluster = 0;
    // The cluster after the current run of free clusters (0: not known yet).
    ULONGLONG m_runEnd = 0;
};
