// CSybaseExtractor: the table extractor of Sybase data files. It probes the
// 32-byte page header, walks the row-offset table at the page end, splits
// the rows of the older layout (one-byte offsets with an adjust table) and
// of the newer one (8-byte row header, 16-bit offsets, a check word at the
// page end) into column values, formats the values and follows text and
// image page chains. Values are in SybaseValues.cpp. Every offset, length
// and link read from a page is checked against the page before use.
#pragma once

#include "core/RawArray.h"
#include "database/DbSlottedPageExtractor.h"

#include <vector>

const int SYBASE_DEFAULT_PAGE_SIZE = 2048;
const int SYBASE_PAGE_HEADER = 32;
// Free offsets, row ends and row lengths lie below this on data pages.
const int SYBASE_DATA_LIMIT = 2048;
const int SYBASE_MAX_ROWS = 403;
const int SYBASE_MIN_ROW_LENGTH = 3;
const int SYBASE_MAX_ROW_LENGTH = 1964;
const int SYBASE_MAX_COLUMNS = DB_SLOTTED_MAX_COLUMNS;
const int SYBASE_MAX_DECIMAL_BYTES = 17;
const DWORD SYBASE_TEXT_PAGE = 0x20;

// The layout version the engine version selects: 3 and above the newer.
inline bool IsSybaseNewLayout(int version)
{
    return version > 2;
}
// Bytes a NUMERIC or DECIMAL of the precision takes; 0 for precision 0 or less.
int GetSybaseDecimalSize(int precision);
bool IsSybaseVariableType(int typeCode);
// The character types, read as text.
bool IsSybaseTextType(int typeCode);
// Sign byte (non-zero for negative), then a big-endian magnitude of at most 16 bytes.
bool FormatSybaseDecimal(const BYTE* bytes, int length, int scale, char* out, int size);

// The byte offset at which page 0 of the database lies on the volume, for
// the catalogue and text-page readers; 0 unless set (the scan sets it).
void SetSybaseBaseOffset(ULONGLONG offset);
ULONGLONG GetSybaseBaseOffset();

class CSybaseExtractor : public CDbSlottedPageExtractor {
public:
    // Output form (byte order 0 is little-endian).
    CSybaseExtractor(CDiskVolume* volume, const char* tableName, const CDbColumnDef* columns, int columnCount,
                     int requiredColumns, int byteOrder, int pageSize, const char* lineBreak);
    // Scanning form.
    CSybaseExtractor(CDiskVolume* volume, int byteOrder, int pageSize);
    ~CSybaseExtractor() override;

    // Header probe; kind is always 0.
    int ParsePageHeader(const BYTE* page, int* objectId, BYTE* kind, DWORD* pageNumber, DWORD* nextPage,
                        DWORD* previousPage) override;
    void PreparePageLayout();
    const BYTE* GetRowOffsetTable() const;
    void SetBaseOffset(ULONGLONG offset) { m_baseOffset = offset; }
    ULONGLONG GetBaseOffset() const { return m_baseOffset; }
    int GetByteOrder() const { return m_byteOrder; }

    // The page-chain walk of the catalogue reader.
    int OpenCatalogPage(DWORD pageNumber, ULONGLONG baseOffset);
    int NextCatalogPage();
    int NextCatalogRecord();

    DWORD GetPageNumber() const { return m_pageNumber; }
    DWORD GetNextPage() const { return m_nextPage; }
    DWORD GetPreviousPage() const { return m_previousPage; }
    int GetRowCount() const { return m_rowCount; }
    int GetMinRowLength() const { return m_minRowLength; }
    int GetFixedColumnCount() const { return m_fixedColumns; }
    int GetVarColumnCount() const { return m_varColumns; }
    int GetRowsCollected() const { return m_rowsCollected; }
    int GetCurrentRowOffset() const { return m_rowIndex >= 0 ? m_rowStart : -1; }
    int GetDecodedLength(int column) const override;
    bool IsTextPage() const { return (m_status16 & SYBASE_TEXT_PAGE) != 0; }
    int GetLargeObjectPages() const { return m_lobPages; }

    // ---- engine operations ----
    int FormatColumnText(int column, char* out, int size) override;
    int AttachPage(const BYTE* page) override;
    int IsValidRow(const BYTE* row) override;
    void DecodeRow() override;
    int IsColumnNull(int column) override;
    int IsSlotExcluded(int) override { return 0; }
    int CollectPageRows() override;
    int CountPageRows(const BYTE* page, int* rows, int* textPage, int* unused1, int* unused2,
                      int* maxColumns) override;
    int NextColumn(int column) override;
    int WriteColumnText(int column) override;
    int WriteColumnBinary(int column) override;
    CDbTableExtractor& SetEngineVersion(int version) override;
    int OpenLargeObject(int typeCode) override;
    int ReadLargeObject(BYTE* buffer, unsigned* length) override;
    int CloseLargeObject() override;

protected:
    void ClearLoadedPageState() override;
    void PrepareLoadedPage() override;
    int FirstRowSearchStart() const override;
    bool ReservesTextEnd(int type) const override;
    int DecimalStorageSize(int precision) const override;

private:
    void InitSybase(int byteOrder);
    WORD Word(const BYTE* p) const;
    DWORD Dword(const BYTE* p) const;
    int RowOffsetEntry(const BYTE* page, int i) const;
    // Offset of row i of a page if it is one the walk takes; 0 otherwise.
    int TakenRowOffset(const BYTE* page, int i) const;
    bool HeaderPasses(const BYTE* page) const;
    bool DecodeColumns(int row, int v);
    int FormatValue(int column, const BYTE* data, int length, char* out, int size);
    bool ReadTextPage(DWORD pageNumber, BYTE* page);

    int m_rowHeader = 2;
    ULONGLONG m_baseOffset = 0;

    // Current page.
    DWORD m_pageNumber = 0;
    DWORD m_nextPage = 0;
    DWORD m_previousPage = 0;
    int m_objectId = 0;
    int m_rowCount = 0;
    int m_freeOffset = 0;
    int m_status16 = 0;
    int m_minRowLength = 0;
    int m_fixedColumns = 0;
    int m_varColumns = 0;

    // Variable columns of the decoded row.
    int m_varInRow = 0;

    // Large objects.
    int m_lobType = 0;
    DWORD m_lobNext = 0;
    int m_lobPages = 0;
    ULONGLONG m_lobBytes = 0;
    bool m_lobEnded = true;
    CDwordSet m_lobVisited;
    std::vector<BYTE> m_lobPage;
    std::vector<BYTE> m_scratch;
    std::vector<char> m_writeText;

    // Catalogue walk.
    int m_walkObjectId = 0;
    DWORD m_walkNext = 0;
    ULONGLONG m_walkBase = 0;
    CDwordSet m_walkVisited;
};
