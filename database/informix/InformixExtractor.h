// CInformixExtractor: the table extractor of Informix pages. It checks the
// page header (address, time stamp repeated at the page end, slot count,
// flags, free-space figures), walks the slot table that grows down from the
// page end, and moves a column cursor over rows that have no header and no
// null indicators (a NULL is a reserved value of its type). Values are in
// InformixValues.cpp, the partition mode that reads one table through the
// extent list of its partition page in InformixPartition.cpp. Every slot,
// offset and length read from a page is checked against the page first.
#pragma once

#include "database/DbTableExtractor.h"

#include <vector>

const int INFORMIX_PAGE_HEADER = 24;
const int INFORMIX_TBLSPACE_PARTITION = 0x100001;
const int INFORMIX_DATABASE_PARTITION = 0x100002;

// One entry of a partition's extent list: its first logical page and the
// physical address (chunk << 20 | page in chunk) of that page.
struct InformixExtent {
    DWORD logicalPage = 0;
    DWORD physicalAddress = 0;
};

// 16- and 32-bit values of a page in its byte order (2 big-endian).
inline WORD GetInformixWord(int byteOrder, const BYTE* p)
{
    return OrderWord(byteOrder, (WORD)(p[0] | (p[1] << 8)));
}
inline DWORD GetInformixDword(int byteOrder, const BYTE* p)
{
    return OrderDword(byteOrder, (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24));
}

// Slot i of a page (16-bit offset, then 16-bit length in the page order);
// false when the slot's entry would lie in the header.
bool ReadInformixSlot(const BYTE* page, int pageSize, int byteOrder, int slot, int* offset, int* length);
// The physical address of a logical page of a partition; 0 when the page lies
// beyond the limit or outside every extent. count entries are followed by
// the terminator.
DWORD MapInformixLogicalPage(const InformixExtent* extents, int count, DWORD limit, DWORD logical);

// Value formatters. The decimal text of 17 bytes of any content fits in
// INFORMIX_DECIMAL_TEXT bytes, the others in 48.
const int INFORMIX_DECIMAL_TEXT = 256;
int GetInformixDecimalSize(int precision, int scale);
int FormatInformixDecimal(int byteCount, const BYTE* value, int precision, int scale, char* out);
int FormatInformixDate(int byteOrder, int size, const BYTE* value, char* out);
int FormatInformixDatetime(int byteOrder, int size, const BYTE* value, char* out);
int FormatInformixInteger(int size, const BYTE* value, char* out);
int IsInformixVarcharType(int typeCode);

class CInformixExtractor : public CDbTableExtractor {
public:
    // Output form; a byte order of 0 is little-endian.
    CInformixExtractor(CDiskVolume* volume, const char* tableName, const CDbColumnDef* columns, int columnCount,
                       int requiredColumns, int byteOrder, int pageSize, const char* lineBreak);
    // Scanning form.
    CInformixExtractor(CDiskVolume* volume, int byteOrder, int pageSize);
    ~CInformixExtractor() override;

    // Header probes.
    int ParsePageHeader(const BYTE* page, int* chunk, int* pageAddress, short* flags);
    int IsValidPage(const BYTE* page) const;
    int GetByteOrder() const { return m_byteOrder; }
    int GetSlotCount() const { return m_slotCount; }
    int GetRowsCollected() const { return m_rowsCollected; }
    int GetCurrentRowLength() const { return m_rowLength; }
    int GetColumnAdvance(int column);

    // ---- partition mode (InformixPartition.cpp) ----
    int OpenPartition(int partnum);
    int MoveNextInPartition();
    int ClosePartition();
    int LocatePartitionPage(int partnum);
    int LoadTblspacePage(int partnum);
    int LoadPartitionPage(int partnum, ULONGLONG position);
    int LoadNextPartitionPage();
    const std::vector<InformixExtent>& GetExtents() const { return m_extents; }
    int GetExtentCount() const { return m_extentCount; }
    DWORD GetPageLimit() const { return m_pageLimit; }

    // ---- engine operations ----
    int ReadColumnRaw(int column, BYTE* out, int size) override;
    int FormatColumnText(int column, char* out, int size) override;
    int AttachPage(const BYTE* page) override;
    int IsValidRow(const BYTE*) override { return 1; }
    void DecodeRow() override;
    int FindFirstRow() override { return 0; }
    int LoadPage(ULONGLONG position, int mode) override;
    int FindNextRowByOffset(int) override { return -1; }
    int IsColumnNull(int column) override;
    int IsSlotExcluded(int) override { return 0; }
    int CollectPageRows() override;
    int NextPageRow() override;
    int NextContinuationRow() override { return 0; }
    int CountPageRows(const BYTE* page, int* rows, int* second, int* deleted, int* fourth, int* columns) override;
    int GetColumnStorageSize(int column) override;
    int GetCurrentColumnSize() override;
    int BeginColumns() override;
    int NextColumn(int column) override;
    int MeasureRecordColumns(int*) override { return 1; }
    int WriteColumnText(int column) override;
    int WriteColumnBinary(int column) override;

private:
    void InitInformix(int byteOrder);
    int PageHeaderPasses(const BYTE* page, bool flagTests, int* slotCount) const;
    // Start and size of the current column's value; false when it does not
    // lie inside the page.
    bool CurrentValue(int column, int* start, int* size);
    // The current column's fixed-size value of exactly `size` bytes, taken
    // through ReadColumnRaw; null when fewer bytes came back.
    const BYTE* TakeValue(int column, int size, BYTE* work);
    int FormatValue(int column, char* out, int size, bool* isNull);

    int m_slotCount = 0;
    // Partition mode.
    std::vector<InformixExtent> m_extents;
    int m_extentCount = 0;
    DWORD m_pageLimit = 0;
    std::vector<char> m_writeText;
};
