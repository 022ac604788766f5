// CDb2Extractor: the table extractor of DB2 data pages. It recognises the
// page header and its byte order (the 0x0030 signature), restores the first
// byte of each sector from the header's sector-mark bits, walks the slot
// table from byte 68, and decodes rows (fixed part with null indicators,
// varying values through descriptors) under a table definition. Values and
// their writers are in Db2Values.cpp. The same class is the page scan's
// probe, and in file-scan mode it reads a whole table file from its start.
// Every slot, row length, field, descriptor and value is checked against
// the row area first; sector marks are restored only in the extractor's
// own copy of a page.
#pragma once

#include "database/DbTableExtractor.h"

// The row area begins after the page header; rows have an 8-byte header.
const int DB2_ROW_AREA = 68;
const int DB2_ROW_HEADER = 8;
// Longest varying value the decoder copies.
const int DB2_VALUE_MAX = 4096;

// Character and graphic types, whose bytes are their value; and the
// number, date and time types, whose value is formatted.
bool IsDb2StringType(int type);
bool IsDb2FormattedType(int type);
// Page size of a format word's size code; 0 for codes other than the four.
int Db2PageSizeFromCode(WORD formatWord);
// Adds the header's sector-mark adjustments to the first byte of each
// sector of a page of pageSize bytes (in place).
void RestoreDb2SectorMarks(BYTE* page, int pageSize, int byteOrder);

class CDb2Extractor : public CDbTableExtractor {
public:
    // Output form.
    CDb2Extractor(CDiskVolume* volume, const char* tableName, const CDbColumnDef* columns, int columnCount,
                  int requiredColumns, int byteOrder, int pageSize, const char* lineBreak);
    // Scan form: 0 lets the first accepted page decide the byte order.
    CDb2Extractor(CDiskVolume* volume, int byteOrder, int pageSize);

    // The scan's header probe: 1 accepted, with the three object keys and
    // the first-slot word.
    int ParsePageHeader(const BYTE* page, int* key1, int* key2, int* key3, int* firstSlotWord);
    int CheckPageFormat(const BYTE* page, int* pageSizeFromHeader);
    void RestoreSectorMarks(BYTE* page) { RestoreDb2SectorMarks(page, m_pageSize, m_byteOrder); }
    int GetByteOrder() const { return m_byteOrder; }
    int GetSlotCount() const { return m_slotCount; }
    int GetRowsCollected() const { return m_rowsCollected; }
    int GetRowOffsetCapacity() const { return (int)m_rowOffsets.size(); }
    int GetRowLength() const { return m_rowLength; }
    int GetFixedLength() const { return m_fixedLength; }
    // The extractor's copy of the page last attached or loaded.
    const BYTE* GetCurrentPage() const { return m_page; }

    // File-scan mode: the pages of the whole source from its start.
    int StartFileScan(int firstPage);
    int MoveNextInFile();
    int LoadNextFilePage();
    int EndFileScan();

    // Row operations of the values (Db2Values.cpp).
    int GetValueWidth(const CDbColumnDef* column) const;
    int GetValueLength(const CDbColumnDef* column) const;
    void ClipVarLength(int* offset, int* length);
    int FixVarOffset(int offset) const;

    // ---- engine operations ----
    int ReadColumnRaw(int column, BYTE* out, int size) override;
    int FormatColumnText(int column, char* out, int size) override;
    int AttachPage(const BYTE* page) override;
    int IsValidRow(const BYTE* row) override;
    void DecodeRow() override;
    int FindFirstRow() override;
    int LoadPage(ULONGLONG position, int mode) override;
    int FindNextRowByOffset(int slot) override;
    int IsColumnNull(int column) override;
    int IsSlotExcluded(int) override { return 0; }
    int CollectPageRows() override;
    int NextPageRow() override;
    int NextRecordRow() override;
    int NextContinuationRow() override { return 1; }
    int ScanNextRow() override;
    int CountPageRows(const BYTE* page, int* rows, int* second, int* deleted, int* fourth,
                      int* maxColumns) override;
    int GetColumnStorageSize(int column) override;
    int GetCurrentColumnSize() override;
    int BeginColumns() override;
    int NextColumn(int column) override;
    int CheckColumnValue(int column) override;
    int MeasureRecordColumns(int* columns) override;
    int WriteColumnText(int column) override;
    int WriteColumnBinary(int column) override;

private:
    void InitDb2(int byteOrder);
    WORD Word(const BYTE* p) const;
    DWORD Dword(const BYTE* p) const;
    // The page in the extractor's buffer passes the format tests and byte 22.
    int TakePageHeader();
    // The row-area offsets of the slots that hold rows, walked as the page
    // walkers do; each is passed to take until it answers false.
    template <class Take> void WalkSlots(Take take);
    const CDbColumnDef* Column(int column) const;
    // [offset, offset + length) lies in the row area.
    bool InRowArea(int offset, int length) const;
    // 0 value present, 1 NULL, -1 an indicator that does not decode (or
    // lies outside the row area); for the column at the cursor.
    int NullState(int column) const;
    // ReadColumnRaw with -1 for a value that does not decode.
    int ReadValue(int column, BYTE* out, int size);
    int FormatValue(int column, char* out, int size);
    // The writers' column at the cursor: -1 it does not decode, 1 NULL
    // (the cursor then past it), 0 a value.
    int WriterColumnState(int column);
    const BYTE* Area() const { return m_page + DB2_ROW_AREA; }

    int m_slotCount = 0;
    int m_slotTableSize = 0;
    DWORD m_firstSlotWord = 0;
    int m_fixedLength = 0;
    // Row-area offsets of the current row's start and of its data.
    int m_rowStart = -1;
    int m_rowData = -1;
    int m_filePage = 0;
    std::vector<BYTE> m_readScratch;
    std::vector<char> m_formatText;
};
