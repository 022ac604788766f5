// CDbTableExtractor: turns the pages of one found object into records and
// columns. It reads the object's virtual file through its own entry reader,
// loads one page at a time, numbers the rows the row filter admits as
// records 0, 1, 2, ... across the object, seeks any record through the
// object's rows per 128 KB block, decodes the columns of the current record
// under a table definition and writes records to the outputs of modes 1 to
// 5 (DbExtractorOutput.cpp). Everything that depends on an engine's page
// format is virtual; each engine is a subclass.
#pragma once

#include <functional>

#include "database/DbTableDef.h"
#include "engine/FileRecord.h"
#include "platform/win32/Win32Types.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CDiskVolume;
class CEntryReader;
class CDbObjectPages;
class CDbFileSet;
class CDbFileNameList;
class CDbFileExtentListArray;
class COdbcWriter;

// The run of a page map found last: entry and run, the map page of its
// first page, its file, first page and length; entry -1 when empty.
struct DbMapCache {
    int entry = -1;
    int run = 0;
    ULONGLONG firstIndex = 0;
    int file = 0;
    DWORD firstPage = 0;
    DWORD length = 0;
};

enum DbOutputMode : int {
    DB_OUTPUT_SQLLOADER = 1,
    DB_OUTPUT_ISQL = 2,
    DB_OUTPUT_CSV = 3,
    DB_OUTPUT_UNLOAD = 4,
    DB_OUTPUT_RECOVERY = 5,
    DB_OUTPUT_EXCEL = 6,
    DB_OUTPUT_ACCESS = 7,
};

// m_status values.
enum DbExtractorStatus : int {
    DB_STATUS_NONE = 0,
    DB_STATUS_PAGE_UNREAD = 1, // a page was not read, or the page map has no further page
    DB_STATUS_WRITE_FAILED = 5,
    DB_STATUS_ODBC_FAILED = 10,
    // A table or column name that the chosen script form cannot hold safely:
    // the object is refused for that output.
    DB_STATUS_UNSAFE_NAME = 11,
};

// Row filter bits.
const int DB_ROWS_LIVE = 1;
const int DB_ROWS_DELETED = 2;

const ULONGLONG DB_NO_RECORD = ~0ull;
const int DB_OUTPUT_PATH_SIZE = 1024;
// Bytes past a page in each page buffer.
const int DB_PAGE_SLACK = 1024;
// Records of one isql data file, and the count above which they nest in folders.
const ULONGLONG DB_ISQL_FILE_RECORDS = 1000;
const ULONGLONG DB_ISQL_NEST_RECORDS = 1000000;
// Records of one Excel file; the next go to part files.
const ULONGLONG DB_EXCEL_PART_RECORDS = 60000;
// The ODBC driver that writes Access files.
#define DB_ACCESS_DRIVER_NAME "Microsoft Access Driver (*.mdb)"
// One column value as text for the ODBC outputs.
const int DB_ODBC_VALUE_BUFFER = 10485760;

class CDbTableExtractor {
public:
    // Output form.
    CDbTableExtractor(CDiskVolume* volume, const char* tableName, const CDbColumnDef* columns, int columnCount,
                      int requiredColumns, int pageSize, const char* lineBreak);
    // Scan form: no table, no line break.
    CDbTableExtractor(CDiskVolume* volume, int pageSize);
    virtual ~CDbTableExtractor();
    CDbTableExtractor(const CDbTableExtractor&) = delete;
    CDbTableExtractor& operator=(const CDbTableExtractor&) = delete;

    void Close();
    void SetColumns(const CDbColumnDef* columns, int count, int required);
    void SetTableDef(CDbTableDef* def) { m_tableDef = def; }

    // Opening.
    bool OpenExtractorOutput(const CFileRecord* record, const char* outputPath, const char* outputDir, int mode);
    bool OpenWholeVolume();

    // Reading.
    int SeekRecord(ULONGLONG record);
    int GoToColumn(int i);
    int GetColumnText(int i, char* out, int size);
    int GetColumnRaw(int i, BYTE* out, int size);
    ULONGLONG GetRecordCount() const { return m_recordCount; }
    ULONGLONG GetCurrentRecord() const { return m_record; }
    int MeasureColumnFit();
    bool CheckFirstRecords();
    int MeasureColumnsInRange(ULONGLONG first, ULONGLONG count);
    CDbTableExtractor& SetRowFilter(int bits)
    {
        m_rowFilter = bits;
        return *this;
    }
    int GetRowFilter() const { return m_rowFilter; }
    bool IsLiveRowsWanted() const { return (m_rowFilter & DB_ROWS_LIVE) != 0; }
    bool IsDeletedRowsWanted() const { return (m_rowFilter & DB_ROWS_DELETED) != 0; }
    int GetStatus() const { return m_status; }
    int GetEngineType() const { return m_engineType; }
    const CDbColumnDef* GetColumnDefs() const { return m_columns; }
    int GetColumnCount() const { return m_columnCount; }
    int GetColumnsInRow() const { return m_columnsInRow; }

    // Output (DbExtractorOutput.cpp).
    int WriteRecord();
    bool CloseOutput();
    ULONGLONG GetRecordsWritten() const { return m_recordsWritten; }
    void SetLineBreak(const char* text);
    void SetCsvSeparator(const char* text);
    void SetUnloadSeparator(const char* text);
    void SetQuote(const char* text);
    void SetRecordTerminator(const char* text);

    // ---- engine operations ----
    virtual int SetCurrentRecord(ULONGLONG record);
    virtual int ReadColumnRaw(int column, BYTE* out, int size) = 0;
    virtual int FormatColumnText(int column, char* out, int size) = 0;
    // Pages of the page map given to SetFileSetTable.
    virtual ULONGLONG GetMappedPageCount();
    virtual void ClearRowState() {}
    virtual int AttachPage(const BYTE* page) = 0;
    virtual int IsValidRow(const BYTE* row) = 0;
    virtual void DecodeRow() = 0;
    virtual int FindFirstRow() = 0;
    virtual int LoadPage(ULONGLONG position, int mode) = 0;
    virtual int LoadNextPage();
    virtual int FindNextRowByOffset(int slot) = 0;
    // The value of a column of the current record is NULL (the isql writer and the values code).
    virtual int IsColumnNull(int column) = 0;
    // The slot of the loaded page is to be skipped (the page walkers).
    virtual int IsSlotExcluded(int slot) = 0;
    virtual int CollectPageRows() = 0;
    // The next collected row of the page, decoded; 0 past the last.
    virtual int NextPageRow();
    // The next row that starts a record, marked as the record's row.
    virtual int NextRecordRow();
    virtual int NextContinuationRow() = 0;
    virtual int MoveNext();
    virtual int ScanNextRow() { return 0; }
    // The scans' page probe: rows of the page, three engine counters and the
    // largest column count.
    virtual int CountPageRows(const BYTE* page, int* rows, int* counter1, int* counter2, int* counter3,
                              int* maxColumns) = 0;
    virtual int GetColumnStorageSize(int column) = 0;
    virtual int GetCurrentColumnSize() = 0;
    virtual int BeginColumns() = 0;
    virtual int NextColumn(int column) = 0;
    virtual int CheckColumnValue(int) { return 1; }
    virtual int MeasureRecordColumns(int* columns) = 0;
    virtual int WriteColumnText(int column) = 0;
    virtual int WriteColumnBinary(int column) = 0;
    virtual int GuessTableDef(CDbTableDef*) { return 0; }
    virtual int CollectRowPieces(BYTE*, int) { return 0; }
    virtual int GetEngineVersion() { return m_engineVersion; }
    virtual CDbTableExtractor& SetEngineVersion(int version)
    {
        m_engineVersion = version;
        return *this;
    }
    virtual int OpenLargeObject(int) { return 0; }
    virtual int ReadLargeObject(BYTE*, unsigned*) { return 0; }
    virtual int CloseLargeObject() { return 0; }
    virtual int GetLargeObjectState() { return 0; }
    virtual void ClearPageMap() {}
    virtual int RewindPageMap();
    virtual int MapPage(ULONGLONG, int*, int*) { return 0; }
    virtual int LoadMappedPage(int, int, int) { return 0; }
    virtual int MoveNextMapped() { return 0; }
    virtual int IndexNextMappedPage(int*) { return 0; }

    // ---- the file set and mapped reading (DbMappedReading.cpp) ----
    bool OpenFileSet(const CDbFileNameList& names);
    bool CloseFileSet();
    bool IsFileSetOpen() const { return m_useFileSet != 0; }
    // index from 0.
    ULONGLONG GetFilePageCount(int index);
    // fileNo from 1.
    bool ReadFilePage(int fileNo, DWORD page, BYTE* buffer);
    bool ReadFilePages(int fileNo, DWORD page, int n, BYTE* buffer);
    bool LoadFilePage(int fileNo, DWORD page);
    void AddPageRowCount(WORD records);
    bool FindPageOfRecord(ULONGLONG record, int* pageIndex, ULONGLONG* firstRecord, DWORD* records) const;
    bool LoadMappedPageAt(ULONGLONG pageIndex);
    bool LoadNextMappedPage();
    bool SeekRecordMapped(ULONGLONG record);
    bool IndexUntilRecord(ULONGLONG record);
    void SetFileSetTable(DWORD objectIdFilter, CDbTableDef* def, CDbFileExtentListArray* map);
    bool OpenFileSetTable(DWORD objectIdFilter, CDbTableDef* def, CDbFileExtentListArray* map);
    bool StartMappedRead();
    bool OpenMappedOutput(const char* outputPath, const char* outputDir, int mode);
    void ComputeCountGroups(ULONGLONG records);
    bool IsMapComplete() const { return m_mapComplete != 0; }
    const CDbFileSet* GetFileSet() const { return m_fileSet.get(); }
    // The page map's page index: its file and page (the map given to SetFileSetTable).
    bool MapPageInMap(ULONGLONG index, int* file, DWORD* page);

    // ---- for the engines ----
    bool SetPagePos(ULONGLONG position);
    ULONGLONG GetPagePos() const { return m_pagePos; }
    const BYTE* GetRowPtr() const;
    void EndColumns();
    bool CurrentColumnFits();
    bool IsAtEnd() const;
    bool IsNextRecord(ULONGLONG r) const;
    bool IsInLoadedPage(ULONGLONG r) const;
    bool IsInCurrentBlock(ULONGLONG r) const;
    bool PageNumberToPos(DWORD page, ULONGLONG* position) const;
    int ReadObjectBytes(BYTE* buffer, ULONGLONG position, int size);
    int ReadVolumeSectors(BYTE* buffer, ULONGLONG sector, int count);
    WORD OrderWord(WORD v) const;
    DWORD OrderDword(DWORD v) const;
    ULONGLONG OrderQword(ULONGLONG v) const;
    int HasNoControlBytes(int n) const;
    int TrimmedTextLength(int n) const;
    int TextLengthToNul(int n) const;

    // Write primitives (false and m_status 5 on a short write).
    bool WriteLineBreak(FILE* file);
    bool WriteRecordEnd(FILE* file);
    bool WriteFieldSeparator(FILE* file);
    bool WriteQuote(FILE* file);
    bool WriteBytes(FILE* file, const void* data, size_t length);
    // The quote, the bytes with every quote inside doubled, the quote (in the
    // isql scripts the single quote, with control characters written as
    // CHAR(n) terms of the string).
    bool WriteQuotedBytes(int column, const void* data, size_t length);
    bool WriteLengthPrefixedBytes(FILE* file, const void* data, size_t length);
    bool WriteDateLiteral(int column, const char* text);
    bool WriteCountedText(int column, const char* text, int length);
    bool WriteNullText(int column);
    // An unload value: the separator, backslash and line ends escaped with a backslash.
    bool WriteUnloadText(const char* text, size_t length);
    bool ReadLargeObjectText(int column, char* buffer, int size);
    bool ReadLargeObjectUtf16Text(int column, char* buffer, int size);
    // The text convert makes of one chunk read into the value buffer.
    struct ChunkText {
        const BYTE* bytes;
        int length;
    };
    // The large object's chunks into buffer, each as convert makes its text.
    bool ReadLargeObjectChunks(int column, char* buffer, int size,
                               const std::function<ChunkText(unsigned length)>& convert);
    bool MakeLargeObjectPath(ULONGLONG record, char* out);
    // The large object of the column into a file of its own under the
    // large-object folder (its path as the value in the recovery file).
    bool WriteLargeObjectFile(int column, bool binaryItem);
    // The data file, with the bytes collected so far written to it.
    FILE* GetOutputFile();
    int GetOutputMode() const { return m_outputMode; }

    // ---- the ODBC outputs (database/odbc/DbExtractorOdbc.cpp) ----
    bool OpenExcelOutput(const char* path);
    bool OpenAccessOutput(const char* path);
    bool WriteExcelRecord();
    bool WriteAccessRecord();
    // Empty when there is a column count but no column array.
    std::string BuildInsertText() const;
    std::string BuildAccessCreateTable(const char* tableName) const;
    std::string BuildExcelCreateTable(const char* tableName) const;
    // Disconnects (the driver finishes its file), deletes the writer and the buffer.
    bool CloseOdbcOutput();

protected:
    void InitCommon(CDiskVolume* volume, int pageSize);
    // Type code of a column of the definition; 0 for none.
    int ColumnType(int column) const;
    void ResetCursor();
    int SearchBlockFor(ULONGLONG r);
    bool OpenOutputFiles();
    bool WriteDelimitedRecord();
    bool WriteUnloadRecord();
    bool WriteIsqlRecord();
    bool WriteRecoveryRecord();
    bool StartIsqlDataFile();
    bool WriteIsqlTail();
    bool AppendBatchLine(const std::string& batchPath, const std::string& line);
    bool WriteControlFile(bool utf8);
    // The data file now written: opened, its run-local codes noted as its
    // text is flushed, and rewritten in UTF-8 when it closes holding any.
    FILE* OpenDataFile(const std::string& path);
    void NoteRunLocalCodes();
    bool FinishDataFile();
    bool WriteRecoveryHeader();
    bool WriteCsvHeader();
    bool WriteUnloadCommand();
    std::string OutputFolder() const;
    std::string OutputFileName() const;
    bool FailWrite();
    bool FlushOutput();
    // The ODBC outputs' steps: the writer and its INSERT; the table; the
    // value buffer, or the writer gone when the open failed.
    bool BeginOdbcOutput(const char* path);
    bool CreateOdbcTable();
    bool FinishOdbcOpen(bool ok);

    // Identity.
    int m_engineType = 0;
    int m_engineVersion = 0;
    int m_status = DB_STATUS_NONE;

    // Source.
    CDiskVolume* m_volume = nullptr;
    std::unique_ptr<CEntryReader> m_reader;
    const CFileRecord* m_object = nullptr;
    CDbObjectPages* m_objectPages = nullptr;
    ULONGLONG m_objectSize = 0;
    ULONGLONG m_recordCount = 0;

    // Table.
    char m_tableName[256] = {};
    const CDbColumnDef* m_columns = nullptr;
    int m_columnCount = 0;
    int m_requiredColumns = 0;
    CDbTableDef* m_tableDef = nullptr;

    // Row selection.
    int m_rowFilter = DB_ROWS_LIVE;
    int m_byteOrder = 0;

    // Page.
    int m_pageSize = 0;
    int m_pageDataEnd = 0;
    std::vector<BYTE> m_pageBuffer;
    std::vector<BYTE> m_valueBuffer;
    std::vector<BYTE> m_textBuffer;
    const BYTE* m_page = nullptr;
    ULONGLONG m_pagePos = 0;
    ULONGLONG m_lastPagePos = 0;
    int m_pageCounter = 0;

    // Current block.
    ULONGLONG m_blockPos = 0;
    ULONGLONG m_blockFirstRecord = 0;
    DWORD m_blockRows = 0;

    // Loaded page.
    ULONGLONG m_pageFirstRecord = 0;
    int m_rowsCollected = 0;
    int m_recordsInPage = 0;
    int m_otherRowsInPage = 0;
    std::vector<WORD> m_rowOffsets;
    std::vector<WORD> m_rowLengths;
    int m_rowIndex = -1;
    int m_markedRow = -1;
    int m_rowOffset = 0;
    int m_rowLength = 0;

    // Current record.
    ULONGLONG m_record = DB_NO_RECORD;
    int m_columnIndex = 0;
    int m_columnsInRow = 0;
    int m_columnsDone = 0;
    int m_recordMeasured = 0;
    int m_valueLength = 0;
    int m_valueComplete = 0;

    // Output.
    int m_outputMode = DB_OUTPUT_SQLLOADER;
    std::string m_outputPath;
    std::string m_outputDir;
    FILE* m_file = nullptr;
    std::string m_outBuffer;
    std::string m_dataPath;
    bool m_dataRunLocalCodes = false; // the data file holds characters code page 932 lacks
    char m_pendingLead = 0;           // a lead byte that ended the last flushed piece
    bool m_controlUtf8 = false;       // the control file was written in UTF-8
    ULONGLONG m_recordsWritten = 0;
    LONGLONG m_countFieldPos = 0;
    ULONGLONG m_headerCount = 0;
    int m_splitDataFiles = 0;
    int m_batchStarted = 0; // the isql batch file was created
    int m_countGroups = 0;
    std::string m_lineBreak;
    std::string m_fieldSeparator = ",";
    std::string m_quote = "\"";
    std::string m_csvSeparator = ",";
    std::string m_unloadSeparator = "|";
    std::string m_recordTerminator;

    // ODBC outputs.
    std::unique_ptr<COdbcWriter> m_odbc;
    std::vector<char> m_odbcValueBuffer;
    // The Excel file written now (the base path's part).
    std::string m_odbcFile;

    // File set and mapped reading.
    std::unique_ptr<CDbFileSet> m_fileSet;
    int m_useFileSet = 0;
    CDbFileExtentListArray* m_pageMap = nullptr;
    DWORD m_objectIdFilter = 0;
    DbMapCache m_mapCache;
    std::vector<WORD> m_pageRowCounts;
    // First record of each indexed page, and the total behind the last.
    std::vector<ULONGLONG> m_pageFirstRecords;
    ULONGLONG m_mapPages = 0;
    ULONGLONG m_mapPagesIndexed = 0;
    int m_mapComplete = 0;
    int m_cachedFile = -1;
    DWORD m_cachedPage = 0;
    // The mapped page found last by FindPageOfRecord.
    int m_mappedBlock = -1;
};

bool AllColumnsTyped(const CDbTableDef& def);
// path + extension unless path already ends with it (compared without case).
void AppendExtension(const char* path, const char* extension, char* out, size_t outSize);
std::string AppendExtension(const std::string& path, const char* extension);

// Byte-order helpers with the order as the first argument (2 big-endian).
WORD OrderWord(int byteOrder, WORD v);
DWORD OrderDword(int byteOrder, DWORD v);
ULONGLONG OrderQword(int byteOrder, ULONGLONG v);
int HasNoControlBytes(const BYTE* data, int n);
int TrimmedTextLength(const BYTE* data, int n);
int TextLengthToNul(const BYTE* data, int n);
// A name a script may hold unquoted: a letter or '_', then letters, digits, '_', '$' and '#'.
bool IsPlainDbIdentifier(const char* name);
// A name for a script of the engine: as it is when plain (or made of plain
// parts joined by dots), else [name] for SQL Server and Sybase, "name" for
// the others (the quote doubled inside).
std::string QuoteDbIdentifier(const char* name, int engineType);
