// The drawing measures over a medium in memory: the DWG structure walk
// (release 13/14 sentinels, the release 12 sections and tables) and the DXF
// line reader, each from the input's start. Lengths stay within what the
// walk can have read; nothing hangs on a damaged drawing.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/DwgLengthScanner.h"
#include "fuzz/InputVolume.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CEndedInputVolume volume(data, size);
    volume.m_sectorSize = 512;
    volume.m_clusterSize = 512;
    volume.m_sectorsPerCluster = 1;
    volume.m_totalSectors = volume.m_deviceSectors = volume.m_clusterCount = size / 512 + 1;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size, -1, 0))
        return 0;
    CDwgLengthScanner scanner;
    ULONGLONG length = 0;
    int complete = scanner.Scan(&reader, &length);
    if (complete != 0 && complete != 1)
        std::abort();
    // The release 12 walk stops at 16 MiB sections; its end lies a little beyond.
    if (length > 0x1000000ULL + 0x200000ULL + 0x10000ULL)
        std::abort();
    reader.Seek(0);
    ULONGLONG end = scanner.FindDxfEnd(&reader);
    if (end > size || (end != 0 && end > 0x100000ULL + 2 * 257))
        std::abort();
    reader.Close();
    return 0;
}
