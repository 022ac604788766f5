// The lost-data cluster walk over an input taken as the bytes of a FAT volume
// (sectors past the input read as zeros), every free cluster's first sector
// asked of the built-in recognisers and one user format, then the type
// folders built; a second scan must give the same finds.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "engine/LostDataScan.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeRegistry.h"
#include "fuzz/InputVolume.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Allocation tables larger than this are not loaded (the input is small).
const ULONGLONG MAX_FAT_BYTES = 16u << 20;
// Clusters walked at most, so that one input stays quick.
const DWORD MAX_CLUSTERS = 1u << 16;

void Check(bool condition)
{
    if (!condition)
        abort();
}

int CountFinds(CFileTypeRegistry& registry)
{
    int total = 0;
    for (int i = 0; i < registry.GetCount(); ++i)
        if (CFileRecordList* list = registry.GetFoundList(i))
            total += list->GetCount();
    return total;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 512)
        return 0;
    CInputVolume v(data, size);
    v.m_sectorSize = 512;
    if (!v.ParseBootSector(data, TRUE) || (v.m_fsCode != FS_FAT && v.m_fsCode != FS_FAT32))
        return 0;
    if ((ULONGLONG)v.m_sectorsPerFat * v.m_sectorSize * std::max<int>(1, v.GetFatCopiesInUse()) > MAX_FAT_BYTES)
        return 0;
    if (v.GetLastClusterNumber() > MAX_CLUSTERS || !v.LoadAllocationTables())
        return 0;
    CCustomFormatList formats;
    auto* format = new CCustomFileFormat;
    strcpy(format->m_name, "fixed");
    format->m_size = 4096;
    CCustomSignature s;
    s.m_length = 4;
    memcpy(s.m_pattern, "fLaC", 4);
    s.m_connective = CUSTOM_FIRST;
    s.m_offset = 0;
    format->AddSignature(s);
    formats.Add(format);
    CFileTypeRegistry registry;
    CCorvessaDoc doc;
    doc.m_volume = &v;
    doc.m_foundFileSize = 65536;
    doc.SetCustomFormats(&formats);
    doc.SetFileTypeRegistry(&registry);
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    Check(ScanLostData(doc, nullptr) != LostDataWalkEnd::NoBuffer);
    int finds = CountFinds(registry);
    Check(doc.m_fileTypeFolders.GetCount() <= finds);
    ScanLostData(doc, nullptr);
    Check(CountFinds(registry) == finds);
    doc.m_volume = nullptr;
    doc.SetFileTypeRegistry(nullptr);
    doc.SetCustomFormats(nullptr);
    return 0;
}
