// CSqlServerExtractor: the table extractor of SQL Server 7.0, 2000 and 2005
// data files. It checks the 96-byte page header, walks the slot array at the
// page end, decodes fixed-and-variable rows into per-column data offsets and
// lengths with the row's null bitmap, and moves a column cursor over them.
// Values and large objects are in SqlServerValues.cpp and
// SqlServerLargeObject.cpp, guessing in SqlServerGuess.cpp, index trees,
// page chains and allocation maps in SqlServerTrees.cpp. Every slot,
// offset and length read from a page is checked against the page first;
// the torn-bit repair is done only on the extractor's own copy of a page.
#pragma once

#include "core/RawArray.h"
#include "database/DbSlottedPageExtractor.h"

#include <memory>
#include <vector>

const int SQLSERVER_PAGE_HEADER = 96;
const int SQLSERVER_MAX_SLOTS = 1620;
const int SQLSERVER_MAX_COLUMNS = DB_SLOTTED_MAX_COLUMNS;
const int SQLSERVER_VALUE_MAX = 8094;
const int SQLSERVER_TREE_LEVELS = 4;
// The engine's own limits: columns of a table, bytes of a row.
const int SQLSERVER_MAX_TABLE_COLUMNS = 1024;
const int SQLSERVER_MAX_ROW_LENGTH = 8060;
// Type codes the rows treat as variable-length.
bool IsVarLengthColumnType(int typeCode);
int GetDecimalStorageSize(int precision);
// Status byte A of an index record, and of a text or image fragment.
bool IsIndexRow(const BYTE* row);
bool IsBlobFragmentRow(const BYTE* row);
// Adds each sector's torn bits back into its last byte (in place).
void RepairTornPageBits(BYTE* page, int pageSize);
// A variable column's end offset from the row start: the low 15 bits (bit
// 15 marks a column whose value is stored off the row, its offset still
// counted; a row may be 8,060 bytes long).
int VarEndOffset(WORD e);
// A six-byte page pointer as a 64-bit page address (file number high).
ULONGLONG MakeSqlServerPageAddress(const BYTE* pointer);

class CSqlServerExtractor : public CDbSlottedPageExtractor {
public:
    // Output form (the byte order is always little-endian).
    CSqlServerExtractor(CDiskVolume* volume, const char* tableName, const CDbColumnDef* columns, int columnCount,
                        int requiredColumns, int byteOrder, int pageSize, const char* lineBreak);
    // Scanning form.
    CSqlServerExtractor(CDiskVolume* volume, int byteOrder, int pageSize);
    ~CSqlServerExtractor() override;

    // Header probes. The data-page form takes index id 0, 1 or 255 (low
    // byte); its kind is the index id's high byte, 1 on pages of allocation
    // units made by 2005 and later (index id 256), 0 on 7.0/2000 pages and
    // on the system tables' own. The index form takes page type 2 with index
    // id 1 or 2 (kind is that id).
    int ParsePageHeader(const BYTE* page, int* objectId, BYTE* kind, DWORD* pageNumber, DWORD* nextPage,
                        DWORD* previousPage) override;
    int ParseIndexPageHeader(const BYTE* page, int* objectId, BYTE* kind, DWORD* pageNumber, DWORD* nextPage,
                             DWORD* previousPage);
    int ParsePageHeader64(const BYTE* page, int* objectId, BYTE* kind, ULONGLONG* pageAddress,
                          ULONGLONG* nextPage, ULONGLONG* previousPage);
    int ParseIndexPageHeader64(const BYTE* page, int* objectId, BYTE* kind, ULONGLONG* pageAddress,
                               ULONGLONG* nextPage, ULONGLONG* previousPage);
    void InitPageLayout(bool repairTorn);
    // The slot count (0 when there are too many), object id and kind of a
    // probed header.
    int TakePageHeader(const BYTE* page, int* objectId, BYTE* kind, BYTE kindValue);
    int GetRowColumnCounts(const BYTE* row, int* columns, int* variableColumns) const;
    // Row offset of a slot of a page in any buffer; 0 for none.
    int GetSlotRowOffset(const BYTE* page, int slot) const;
    int AttachPageNoRepair(const BYTE* page);
    int ReadVolumePage(DWORD pageNumber, BYTE* buffer);
    int ReadPageObjectId(DWORD pageNumber, int* objectId);

    int GetSlotCount() const { return m_slotCount; }
    int GetFixedRowLength() const { return m_fixedRowLength; }
    DWORD GetPageNumber() const { return m_pageNumber; }
    DWORD GetNextPage() const { return m_nextPage; }
    DWORD GetPreviousPage() const { return m_previousPage; }
    int GetFixedColumnCount() const { return m_fixedColumns; }
    int GetVarColumnCount() const { return m_varColumns; }
    int GetVarColumnsPresent() const { return m_varPresent; }
    int GetRowsCollected() const { return m_rowsCollected; }
    int GetDecodedLength(int column) const override;
    const BYTE* GetCurrentPage() const { return m_page; }

    // ---- engine operations ----
    int FormatColumnText(int column, char* out, int size) override;
    int AttachPage(const BYTE* page) override;
    int IsValidRow(const BYTE* row) override;
    void DecodeRow() override;
    int IsColumnNull(int column) override;
    int IsSlotExcluded(int slot) override;
    int CollectPageRows() override;
    int CountPageRows(const BYTE* page, int* rows, int* count2, int* count3, int* count4,
                      int* maxColumns) override;
    int GetColumnStorageSize(int column) override;
    int NextColumn(int column) override;
    int WriteColumnText(int column) override;
    int WriteColumnBinary(int column) override;
    int GuessTableDef(CDbTableDef* definition) override;
    int OpenLargeObject(int typeCode) override;
    int ReadLargeObject(BYTE* buffer, unsigned* length) override;
    int CloseLargeObject() override;

    // ---- large objects (SqlServerLargeObject.cpp) ----
    int DescendLargeObject(DWORD* pageNumber, int* slot);
    int GetLargeObjectChunks() const { return m_lobChunks; }

    // ---- guessing (SqlServerGuess.cpp) ----
    int GuessRowLayout(const BYTE* row, int* total, int* fixed, int* variable);
    int SampleColumnTypes(CDbTableDef* definition, const CDbObjectPages* object, ULONGLONG first,
                          ULONGLONG count);
    int GuessVarColumnType(int column, int* type);
    int GetGuessedPosition(int column) const;

    // ---- trees, chains and page maps (SqlServerTrees.cpp) ----
    int OpenByIndexTree(DWORD pageNumber);
    int EndPageListRead();
    int OpenByPageChain(DWORD pageNumber);
    int MoveNextListed();
    int LoadNextListedPage();
    int CollectTreePages(DWORD pageNumber, CDwordSet& result);
    // The scan's page entries (1-based, sorted by page number) that tree walks take unread.
    void SetPageEntryTable(struct DbPageEntry** entries, int count)
    {
        m_pageEntries = entries;
        m_pageEntryCount = count;
    }
    void SetIndexKind(int kind, int keyLength)
    {
        m_indexKind = kind;
        m_keyLength = keyLength;
    }
    // ---- page maps of the file set (SqlServerPageMap.cpp) ----
    // A page of the file set (fileNo from 1) that carries its own number, torn bits repaired.
    int ReadFilePage(int fileNo, DWORD pageNumber, BYTE* buffer);
    int ReadFilePage64(ULONGLONG pageAddress, BYTE* buffer);
    int ReadPageObjectId64(ULONGLONG pageAddress, int* objectId);
    int CollectIamPages(CDbTableDef* definition, ULONGLONG address, int depth);
    int CollectTreePages64(ULONGLONG address, CKeyedRunList& runs, int depth = 0);
    int BuildTreePageMap(CDbTableDef* definition);
    void SetMappedTable(int objectId, CDbTableDef* definition);
    int OpenMapped(int objectId, CDbTableDef* definition);
    ULONGLONG GetMappedPageCount() override;
    void ClearPageMap() override;
    int MapPage(ULONGLONG index, int* file, int* page) override;
    int LoadMappedPage(int file, int page, int mode) override;
    int MoveNextMapped() override;
    int IndexNextMappedPage(int* percent) override;
    const CKeyedRunList& GetPageMap() const { return m_runs; }
    // Every run lies in a file of the set and inside the pages it holds.
    bool PageMapFitsFiles();

    const CDwordSet& GetListedPages() const { return m_dataPages; }
    int GetReadMode() const { return m_readMode; }

protected:
    void PrepareLoadedPage() override;
    bool ReservesTextEnd(int type) const override;
    int DecimalStorageSize(int precision) const override;

private:
    void InitSqlServer();
    bool IsCatalogLayout() const;
    bool PageHeaderPasses(const BYTE* page, int type) const;
    int ReadLargeObjectPage(int level, DWORD pageNumber);
    const BYTE* LevelRecord(int level, int slot, int* offset, int* length);
    int WriteLargeObjectColumn(int column, bool binaryItem);
    // A value a text output cannot show: NULL in the script, an empty field elsewhere.
    int WriteAbsentValue();
    // The image value at the cursor as one hex literal, chunk by chunk.
    int WriteImageHex();
    int ReadUtf16Column(int column, char* out, int size);

    // Current page.
    int m_slotCount = 0;
    int m_fixedRowLength = 0;
    DWORD m_pageNumber = 0;
    DWORD m_nextPage = 0;
    DWORD m_chainNext = 0;
    DWORD m_previousPage = 0;
    int m_fixedColumns = 0;
    int m_varColumns = 0;

    // Decoded row beside its column offsets (-1 for no data): the variable
    // columns present and the null bitmap.
    int m_varPresent = 0;
    BYTE m_nullBitmap[32] = {};
    int m_guessPositions[SQLSERVER_MAX_COLUMNS] = {};

    // Large-object reader.
    std::vector<BYTE> m_levelPages[SQLSERVER_TREE_LEVELS];
    int m_levelKind[SQLSERVER_TREE_LEVELS] = {};
    int m_levelEntry[SQLSERVER_TREE_LEVELS] = {}; // offset of the current entry in the level's page
    int m_levelCount[SQLSERVER_TREE_LEVELS] = {};
    int m_levelIndex[SQLSERVER_TREE_LEVELS] = {};
    int m_levelSlot[SQLSERVER_TREE_LEVELS] = {};
    int m_depth = -1;
    DWORD m_lobRootPage = 0;
    int m_lobRootSlot = 0;
    DWORD m_lobWords[2] = {};
    CDwordSet m_lobPages;
    bool m_lobFinished = false;
    int m_lobChunks = 0;
    ULONGLONG m_lobBytes = 0;

    // Value buffers of the readers and writers, one per level of call.
    std::vector<BYTE> m_readScratch;
    std::vector<char> m_formatText;
    std::vector<char> m_writeText;

    // Page lists, chains and page maps.
    CDwordSet m_dataPages;
    CDwordSet m_visitedPages;
    int m_readMode = 0;
    struct DbPageEntry** m_pageEntries = nullptr;
    int m_pageEntryCount = 0;
    int m_indexKind = 0;
    int m_keyLength = 0;
    int m_treeDepth = 0;
    CKeyedRunList m_runs;
    bool m_mapMade = false;
    ULONGLONG m_mappedPages = 0;
    int m_mappedObjectId = 0;
    int m_fileIndex = 1;
    int m_cachedRun = -1;
    ULONGLONG m_cachedFirstIndex = 0;
    std::unique_ptr<CSqlServerExtractor> m_indexProbe;
};
