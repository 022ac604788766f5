// The compound-document length finder over a medium in memory: the input's
// first byte chooses the kind (1 to 4), the option and the number of
// clusters gathered, the rest is the medium read from sector 0 on, one
// sector a cluster. Verification, the stream walks, the repair and the
// sector classifiers all run; the answer is a list position or -1.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "filetypes/Ole2LengthFinder.h"
#include "fuzz/InputVolume.h"
#include "office/Ole2DocumentChecks.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (2u << 20))
        return 0;
    RegisterOle2DocumentChecks();
    const BYTE choice = data[0];
    CInputVolume volume(data + 1, size - 1);
    volume.m_sectorSize = 512;
    volume.m_clusterSize = 512;
    volume.m_sectorsPerCluster = 1;
    volume.m_fsCode = FS_NONE;
    DWORD sectors = (DWORD)((size - 1 + 511) / 512);
    volume.m_totalSectors = volume.m_deviceSectors = volume.m_clusterCount = sectors;
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    CFileRecord record;
    record.m_size = size - 1;
    // The clusters in order, or every other one from the middle on.
    std::vector<DWORD> clusters;
    for (DWORD c = 0; c < sectors; ++c)
        if (!(choice & 0x10) || c < sectors / 2 || (c & 1))
            clusters.push_back(c);
    int kind = 1 + (choice & 3);
    int useFree = (choice >> 2) & 1;
    int count = (int)clusters.size();
    if (choice & 0x20)
        count = count > 1 ? count - 1 : count;
    std::vector<DWORD> before = clusters;
    int last = FindOle2LastCluster(kind, &doc, 0, &record, count, clusters.data(), useFree);
    if (last < -1 || last >= count)
        std::abort();
    for (size_t i = (size_t)count; i < clusters.size(); ++i)
        if (clusters[i] != before[i])
            std::abort();
    doc.m_volume = nullptr;
    return 0;
}
