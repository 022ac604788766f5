// The entry reader's UDF route: a file is read through every allocation
// descriptor of its file entry (a sector map of its extents, unrecorded
// extents as holes), or from the data embedded in the entry.
#include "engine/EntryReader.h"

#include "core/DiskVolume.h"
#include "engine/ExtentMap.h"
#include "engine/UdfFolderReader.h"

#include <algorithm>
#include <cstring>

BYTE* CEntryReader::BuildUdfExtentMap(bool keepEmbedded)
{
    if (!m_volume || !m_record || m_record->m_inode == 0)
        return nullptr;
    const WORD ss = m_volume->m_sectorSize;
    if (ss < UDF_EXTENDED_FILE_ENTRY_SIZE)
        return nullptr;
    std::vector<BYTE> block(ss);
    UdfFileEntry e;
    if (m_volume->ReadSectors(block.data(), m_record->m_inode, 1) != 1 || !ParseUdfFileEntry(block.data(), ss, e))
        return nullptr;
    if (e.adType == UDF_AD_EMBEDDED) {
        if (keepEmbedded) {
            const BYTE* data = block.data() + e.DataOffset();
            m_udfEmbedded.assign(data, data + e.adLength);
            m_route = ROUTE_UDF_EMBEDDED;
        }
        return nullptr;
    }
    std::vector<UdfExtent> extents;
    if (!CollectUdfExtents(*m_volume, block.data(), e, extents))
        return nullptr;
    std::vector<ExtentEntry> runs;
    for (const UdfExtent& x : extents) {
        ULONGLONG sectors = (x.bytes + ss - 1) / ss;
        if (!runs.empty() && ((x.sector == 0 && runs.back().start == 0) ||
                              (x.sector != 0 && runs.back().start != 0 &&
                               runs.back().start + runs.back().length == x.sector))) {
            runs.back().length += sectors;
            continue;
        }
        ExtentEntry entry;
        entry.start = x.sector;
        entry.length = sectors;
        runs.push_back(entry);
    }
    BYTE* map = AllocExtentMap((DWORD)std::min<size_t>(runs.size(), EXTENT_MAP_MAX_ENTRIES + 1ull), EXTENT_MAP_SECTORS);
    if (!map)
        return nullptr;
    for (DWORD i = 0; i < runs.size(); ++i)
        SetExtentEntry(map, i, runs[i]);
    return map;
}

BOOL CEntryReader::OpenUdf()
{
    m_udfEmbedded.clear();
    DWORD location = (DWORD)m_record->m_location;
    m_dataCluster = location;
    m_dataStart = m_volume->ClusterToSector(location);
    // Found items run on from their sector.
    if (m_record->m_status == RECORD_STATUS_FOUND) {
        m_route = ROUTE_CONTIGUOUS;
        return TRUE;
    }
    if (m_record->m_inode == 0) {
        // A record without its entry's block: embedded data by its place in
        // the entry; other data cannot be placed (reading on from the first
        // extent would give other files' sectors).
        const WORD ss = m_volume->m_sectorSize;
        ULONGLONG offset = m_record->m_parentRecordNumber;
        if (m_record->m_recordNumber != 0 && m_record->m_recordNumber != RECORD_NO_NUMBER &&
            m_record->m_recordNumber == m_record->m_location && offset > 0 && offset < ss) {
            std::vector<BYTE> block(ss);
            if (m_volume->ReadSectors(block.data(), m_record->m_recordNumber, 1) != 1)
                return FALSE;
            size_t length = (size_t)std::min<ULONGLONG>(m_record->m_size, ss - offset);
            m_udfEmbedded.assign(block.begin() + (size_t)offset, block.begin() + (size_t)offset + length);
            m_route = ROUTE_UDF_EMBEDDED;
            m_fatCopy = 0;
            return TRUE;
        }
        return FALSE;
    }
    BYTE* map = BuildUdfExtentMap(true);
    m_fatCopy = 0;
    if (m_route == ROUTE_UDF_EMBEDDED)
        return TRUE;
    if (!map)
        return FALSE; // the entry is gone: its data cannot be placed
    m_extentMap = map;
    m_route = ROUTE_EXTENTS;
    return TRUE;
}

int CEntryReader::ReadUdfEmbedded(BYTE* buffer, ULONGLONG s, int n)
{
    const WORD ss = m_volume->m_sectorSize;
    if (n <= 0 || ss == 0)
        return 0;
    ULONGLONG first = s * ss;
    if (first >= m_udfEmbedded.size())
        return 0;
    ULONGLONG sectors = std::min<ULONGLONG>((ULONGLONG)n, (m_udfEmbedded.size() - first + ss - 1) / ss);
    size_t bytes = (size_t)sectors * ss;
    memset(buffer, 0, bytes);
    memcpy(buffer, m_udfEmbedded.data() + first, std::min<size_t>(bytes, m_udfEmbedded.size() - (size_t)first));
    return (int)sectors;
}
