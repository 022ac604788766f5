// COracleExtractor: the table extractor of Oracle data blocks. It checks a
// block's header and tail word, reads its data header and row directory,
// classifies row pieces by their flag byte, walks head rows and the
// continuation pieces of chained rows, and moves a column cursor over the
// length-prefixed column values. Every offset read from a block is bounded
// by the block before it is used.
#pragma once

#include "core/RawArray.h"
#include "database/DbTableExtractor.h"

#include <string>
#include <utility>
#include <vector>

class CDbObjectPages;
struct CDbFileExtentList;

enum OracleRowState : int { ORACLE_ROW_NONE = 0, ORACLE_ROW_LIVE = 1, ORACLE_ROW_DELETED = 2 };
enum OracleRowRole : int { ORACLE_ROLE_NONE = 0, ORACLE_ROLE_WHOLE, ORACLE_ROLE_FIRST, ORACLE_ROLE_MIDDLE,
                           ORACLE_ROLE_LAST };

struct OracleRowFlag {
    BYTE flag;
    BYTE state;      // OracleRowState
    BYTE role;       // OracleRowRole
    BYTE header;     // row header bytes
    bool hasNext;    // bytes 3-8 hold the next piece's address
    bool continues;  // the first column continues the previous piece
};

// The flag's entry; null for a byte that is no row flag.
const OracleRowFlag* FindOracleRowFlag(BYTE flag);
inline bool IsOracleHeadRow(const OracleRowFlag* f)
{
    return f && (f->role == ORACLE_ROLE_WHOLE || f->role == ORACLE_ROLE_FIRST);
}

const int ORACLE_BLOCK_DATA = 6;
const int ORACLE_BLOCK_NOROWS = 27;
const int ORACLE_FIRST_HEADER = 68;

class COracleExtractor : public CDbTableExtractor {
public:
    // Output form.
    COracleExtractor(CDiskVolume* volume, const char* tableName, const CDbColumnDef* columns, int columnCount,
                     int requiredColumns, int byteOrder, int pageSize, const char* lineBreak);
    // Scanning form.
    COracleExtractor(CDiskVolume* volume, int byteOrder, int pageSize);

    int ParseBlockHeader(const BYTE* block, int* objectId, BYTE* format, int* blockAddress, int* byteOrder,
                         int* entryCount);
    int GetByteOrder() const { return m_byteOrder; }
    int GetBlockMode() const { return m_blockMode; }
    int GetBlockRowCount() const { return m_rowCount; }
    int GetRowFlag() const { return m_rowFlag; }
    DWORD GetNextPieceBlock() const { return m_nextPieceBlock; }

    // Data bytes and stored size of the value at a cursor offset; false when
    // its prefix does not lie inside the row area.
    bool GetValueSizes(int offset, int* dataLength, int* storedSize) const;

    // ---- engine operations ----
    int SetCurrentRecord(ULONGLONG record) override;
    int ReadColumnRaw(int column, BYTE* out, int size) override;
    int FormatColumnText(int column, char* out, int size) override;
    int AttachPage(const BYTE* page) override;
    int IsValidRow(const BYTE* row) override;
    void DecodeRow() override;
    int FindFirstRow() override;
    int LoadPage(ULONGLONG position, int mode) override;
    int FindNextRowByOffset(int slot) override;
    int IsColumnNull(int column) override;
    int IsSlotExcluded(int slot) override;
    int CollectPageRows() override;
    int NextRecordRow() override;
    int NextContinuationRow() override;
    int MoveNext() override;
    int CountPageRows(const BYTE* page, int* liveRows, int* livePieces, int* deletedRows, int* deletedPieces,
                      int* maxColumns) override;
    int GetColumnStorageSize(int column) override;
    int GetCurrentColumnSize() override;
    int BeginColumns() override;
    int NextColumn(int column) override;
    int CheckColumnValue(int column) override;
    int MeasureRecordColumns(int* columns) override;
    int WriteColumnText(int column) override;
    int WriteColumnBinary(int column) override;

    int ReadColumnText(int column, char* out, int size, int* length);
    int ScanNextRow() override;

    // ---- segments (OracleSegment.cpp) ----
    // Volume byte position of block 0 of the data file.
    void SetDataStart(ULONGLONG start) { m_dataStart = start; }
    ULONGLONG GetDataStart() const { return m_dataStart; }
    void SetFileBase(DWORD base) { m_fileBase = base; }
    DWORD GetFileBase() const { return m_fileBase; }
    int OpenSegment(DWORD block);
    int OpenExtent(DWORD firstBlock, DWORD blockCount);
    int CloseSegment();
    // Block of the index-th block of the segment; 0 past its end.
    DWORD MapSegmentBlock(ULONGLONG index) const;
    int LoadNextSegmentBlock();
    int NextSegmentRecord();
    void InitEngineVersion(int format);
    ULONGLONG GetSegmentBlocks() const { return m_segmentBlocks; }
    const std::vector<std::pair<DWORD, DWORD>>& GetExtents() const { return m_extents; }
    // Table directory of cluster blocks.
    int GetTableCount() const { return m_blockMode == 1 ? m_tableCount : 0; }
    bool HasClusterTables() const { return GetTableCount() > 1; }
    // Entry i (first row, row count) of the loaded block; false past the count.
    bool GetTableDirectoryEntry(int i, int* firstRow, int* rowCount) const;
    // Makes the live head row of a directory slot the current record.
    int SelectDirectoryRow(int slot);
    int GetRowOffset(int index) const;
    const BYTE* GetCurrentRow() const;
    int GetClusterKey() const { return m_clusterKey; }

    // ---- the file set (OracleFileSet.cpp) ----
    int MapPage(ULONGLONG pageIndex, int* fileIndex, int* block) override;
    int LoadMappedPage(int fileIndex, int block, int mode) override;
    int MoveNextMapped() override;
    int IndexNextMappedPage(int* percent) override;
    // One page-map entry from a segment header read through the file set.
    bool ReadSegmentExtents(int fileNo, DWORD blockAddress, CDbFileExtentList* out);

    // ---- guessing (OracleGuess.cpp) ----
    int GuessTableDef(CDbTableDef* definition) override;
    using CDbTableExtractor::CollectRowPieces;
    // Refines the object's own definition from the pieces of the loaded block.
    int CollectRowPieces(CDbObjectPages* object, int kind);
    int GuessFromRecords(CDbTableDef* definition, const CDbObjectPages* object, ULONGLONG first, ULONGLONG count);
    int GuessColumnType(int column, int* type, int* length);
    int GuessFromPiece(CDbTableDef* definition, int columns, int offset, int remaining);
    int GuessValueType(int remaining, int* type, int* length);

    // ---- large objects (OracleLargeObject.cpp) ----
    int OpenLargeObject(int typeCode) override;
    int ReadLargeObject(BYTE* buffer, unsigned* length) override;
    int CloseLargeObject() override;
    int GetLargeObjectState() override { return 0; }
    int ParseLobLocator();
    const BYTE* NextLobChunk(unsigned* length);
    int ReadLobBytes(BYTE* buffer, unsigned* length);
    int ReadLobText(BYTE* buffer, unsigned* length);
    int OpenLong();
    int ReadLongChunk(BYTE* buffer, unsigned* length);
    void ClearVisitedBlocks();
    // Data of the value at the cursor (cut to maxLength when nonzero) without moving the cursor.
    int ReadPieceValue(BYTE* out, int maxLength);
    bool IsLobInline() const { return m_lobInline != 0; }
    const std::vector<DWORD>& GetLobBlocks() const { return m_lobBlocks; }

private:
    void InitOracle(int byteOrder);
    int ParseDataHeader(const BYTE* block, int entryCount);
    // Offset and validity of directory slot i.
    int SlotOffset(int slot) const;
    bool IsAcceptableOffset(int offset) const { return offset != 0xFFFF && offset >= m_minRowOffset; }
    const OracleRowFlag* RowFlagAt(int offset) const;
    int RowColumnCount(int offset) const;
    int ReloadRecordPage();
    int LoadPageBuffer(int mode);
    int m_mappedFile = 0;
    DWORD m_mappedBlock = 0;
    int LoadNextPiece();
    bool PieceContinuesValue() const;

    const BYTE* m_block = nullptr; // start of the current block
    int m_blockType = 0;
    DWORD m_blockAddress = 0;
    int m_blockMode = 0;           // 1 table rows, 2 index-organized
    int m_headerOffset = ORACLE_FIRST_HEADER;
    int m_rowCount = 0;
    int m_minRowOffset = 0;
    int m_maxRows = 0;
    int m_tableCount = 0;
    int m_directoryOffset = 0;     // from the data header
    int m_keyColumns = 0;

    int m_rowFlag = 0;
    int m_headFlag = 0;
    DWORD m_nextPieceBlock = 0;
    DWORD m_firstPieceNext = 0;
    int m_clusterKey = 0;
    int m_onRecordPage = 0;
    int m_pieceColumns = 0;
    int m_pieceColumnIndex = 0;
    int m_embeddedColumns = 0;     // index-organized: columns of the embedded row header

    // Segment state.
    std::vector<std::pair<DWORD, DWORD>> m_extents; // (first block in the file part, block count)
    ULONGLONG m_segmentBlocks = 0;
    ULONGLONG m_segmentIndex = 0;
    DWORD m_fileBase = 0;
    ULONGLONG m_dataStart = 0;

    // Large-object state.
    int m_lobType = 0;
    int m_lobChunk = 0;
    ULONGLONG m_lobBytes = 0;
    int m_lobInline = 0;
    std::vector<DWORD> m_lobBlocks;
    DWORD m_lobId = 0;
    int m_longDone = 0;
    int m_longInFirstPiece = 0;
    CDwordSet m_visitedBlocks;

    int WriteLargeObjectColumn(int column, bool binaryItem);

    // Value buffers of the column readers and writers, one per level of call
    // (the writers call the formatter, the formatter the text reader).
    std::vector<BYTE> m_readScratch;
    std::vector<BYTE> m_formatScratch;
    std::vector<BYTE> m_writeScratch;
    std::vector<char> m_formatText;
    std::vector<char> m_writeText;

    int m_liveAccumulator = 0;
    int m_deletedAccumulator = 0;
    DWORD m_previousBlock = 0;
};
