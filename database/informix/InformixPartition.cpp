// The partition mode of the Informix extractor: a table opened by its
// partition number is read through the extent list of its partition page,
// found in the tblspace tblspace of the root information.
#include "database/informix/InformixExtractor.h"

#include "database/informix/InformixRootInfo.h"

#include <algorithm>
#include <cstring>

namespace {

// Logical pages below this number are found by LoadTblspacePage without the extent list of the
// root information.
const DWORD kDirectTblspacePages = 50;


} // namespace

DWORD MapInformixLogicalPage(const InformixExtent* extents, int count, DWORD limit, DWORD logical)
{
    if (!extents || count <= 0 || logical >= limit)
        return 0;
    for (int i = 0; i < count; ++i)
        if (extents[i + 1].logicalPage > logical)
            return extents[i].physicalAddress + (logical - extents[i].logicalPage);
    return 0;
}

int CInformixExtractor::LoadTblspacePage(int partnum)
{
    // The cast to DWORD keeps a negative number from being sign-extended to 64 bits.
    ULONGLONG page = (ULONGLONG)(DWORD)GetTblspacePageNumber(partnum);
    return LoadPartitionPage(partnum, page * (ULONGLONG)m_pageSize);
}

int CInformixExtractor::LocatePartitionPage(int partnum)
{
    // The low 20 bits are the logical page: 0x100002 gives 2.
    DWORD logical = (DWORD)partnum & 0xFFFFF;
    if (logical < kDirectTblspacePages)
        return LoadTblspacePage(partnum);
    const CInformixRootInfo& info = GetInformixRootInfo();
    DWORD address = MapInformixLogicalPage(info.tblspaceExtents.data(), info.tblspaceExtentCount,
                                           info.tblspacePageLimit, logical);
    if (address == 0)
        return 0;
    return LoadPartitionPage(partnum, (ULONGLONG)(address & 0xFFFFF) * (ULONGLONG)m_pageSize);
}

int CInformixExtractor::LoadPartitionPage(int, ULONGLONG position)
{
    // A buffer of its own keeps the extractor's loaded page intact.
    std::vector<BYTE> page((size_t)m_pageSize, 0);
    if (ReadObjectBytes(page.data(), position, m_pageSize) != m_pageSize || !IsValidPage(page.data()))
        return 0;
    int o0 = 0, l0 = 0, o4 = 0, l4 = 0;
    // Slot 0: the partition record, its pages-in-use count at 40.
    if (!ReadInformixSlot(page.data(), m_pageSize, m_byteOrder, 0, &o0, &l0) || o0 < INFORMIX_PAGE_HEADER ||
        l0 == 0 || o0 + l0 >= m_pageSize || o0 + 44 > m_pageSize)
        return 0;
    // Slot 4: the extent list and its terminator.
    if (!ReadInformixSlot(page.data(), m_pageSize, m_byteOrder, 4, &o4, &l4) || o4 < INFORMIX_PAGE_HEADER ||
        l4 < 16 || o4 + l4 >= m_pageSize)
        return 0;
    // Eight bytes per entry, less the terminator: 24 bytes hold 2 extents. The minimum of 16
    // guarantees one.
    int count = l4 / 8 - 1;
    std::vector<InformixExtent> extents((size_t)count + 1);
    for (int i = 0; i <= count; ++i) {
        extents[(size_t)i].logicalPage = GetInformixDword(m_byteOrder, page.data() + o4 + 8 * i);
        extents[(size_t)i].physicalAddress = GetInformixDword(m_byteOrder, page.data() + o4 + 8 * i + 4);
    }
    // Done after the checks, so a refused page leaves the previous extent list in place.
    m_extents.swap(extents);
    m_extentCount = count;
    // When deleted rows are wanted, the limit is the terminator's logical page, the end of all
    // extents, instead of the pages in use.
    DWORD limit = IsDeletedRowsWanted() ? m_extents[(size_t)count].logicalPage : GetInformixDword(m_byteOrder, page.data() + o0 + 40);
    // No partition holds more pages than the source.
    ULONGLONG pages = m_pageSize > 0 ? m_objectSize / (ULONGLONG)m_pageSize : 0;
    m_pageLimit = (DWORD)std::min<ULONGLONG>(limit, pages);
    return 1;
}

int CInformixExtractor::OpenPartition(int partnum)
{
    if (!OpenWholeVolume())
        return 0;
    m_rowLength = 0;
    ClearRowState();
    if (!LocatePartitionPage(partnum)) {
        Close();
        return 0;
    }
    m_pageCounter = 0;
    // The tblspace itself is opened for its extents alone; no row is loaded.
    if (partnum == INFORMIX_TBLSPACE_PARTITION) {
        m_record = 0;
        return 1;
    }
    if (!MoveNextInPartition())
        return 0;
    m_record = 0;
    return 1;
}

int CInformixExtractor::LoadNextPartitionPage()
{
    // Must come before the reset below, which discards the row count of the page being left.
    m_pageFirstRecord += (ULONGLONG)std::max(m_recordsInPage, 0);
    m_recordsInPage = m_rowsCollected = 0;
    DWORD physical = MapInformixLogicalPage(m_extents.data(), m_extentCount, m_pageLimit, (DWORD)m_pageCounter);
    // The status tells MoveNextInPartition that the partition has ended.
    if (physical == 0) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    ULONGLONG position = (ULONGLONG)(physical & 0xFFFFF) * (ULONGLONG)m_pageSize;
    int result = LoadPage(position, 1);
    m_pagePos = m_lastPagePos = position + (ULONGLONG)m_pageSize;
    // Counted even when the page gave no row, or the loop in MoveNextInPartition would load the
    // same page again.
    ++m_pageCounter;
    return result;
}

int CInformixExtractor::MoveNextInPartition()
{
    if (!m_object)
        return 0;
    if (!NextRecordRow()) {
        for (;;) {
            if (LoadNextPartitionPage()) {
                m_markedRow = m_rowIndex;
                break;
            }
            // A page without usable rows leaves the status unset and the loop goes on; a short
            // read or an unmapped page ends it.
            if (m_status != DB_STATUS_NONE)
                return 0;
        }
    }
    m_record = m_record == DB_NO_RECORD ? 0 : m_record + 1;
    return 1;
}

int CInformixExtractor::ClosePartition()
{
    Close();
    m_extents.clear();
    m_extentCount = 0;
    m_pageLimit = 0;
    return 1;
}
