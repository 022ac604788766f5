// COle2Reader: reads compound documents (512-byte sectors) through an entry
// reader: one stream by name or the whole directory, whether a run of found
// clusters holds a complete document, and whether it starts like one. Every
// operation gets its source, keeps nothing open and returns heap buffers
// (malloc) that the caller frees.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstdio>
#include <string>
#include <vector>

class CCorvessaDoc;
class CDocSummary;
struct COle2Thumbnail;
struct HDC__;
class CEntryReader;
class CFileRecord;
class IStorage;
class IStream;

// The progress bar and the status window of a repair (either may be null).
class IRepairProgress {
public:
    virtual ~IRepairProgress() = default;
    virtual void SetProgress(int percent) = 0;
    // Texts are code page 932.
    virtual void ShowStage(const char* text) = 0;
};

inline WORD ReadLe16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

inline DWORD ReadLe32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

inline ULONGLONG ReadLe64(const BYTE* p)
{
    return (ULONGLONG)ReadLe32(p) | ((ULONGLONG)ReadLe32(p + 4) << 32);
}

// The 8-byte signature followed by a zero class id.
extern const BYTE OLE2_SIGNATURE[8];
bool HasOle2Header(const BYTE* first24);

const DWORD OLE2_FREE_SECTOR = 0xFFFFFFFF;
const DWORD OLE2_END_OF_CHAIN = 0xFFFFFFFE;
const DWORD OLE2_FAT_SECTOR = 0xFFFFFFFD;
const DWORD OLE2_DIFAT_SECTOR = 0xFFFFFFFC;
inline bool IsOle2ChainEnd(DWORD s)
{
    return s >= OLE2_FAT_SECTOR;
}

// Document kinds.
enum : int {
    OLE2_KIND_NONE = 0,
    OLE2_KIND_WORD = 1,
    OLE2_KIND_EXCEL = 2,
    OLE2_KIND_POWERPOINT = 3,
    OLE2_KIND_OTHER = 4,
    OLE2_KIND_HWP = 6,
    OLE2_KIND_GUL = 8,
};

// Stream kinds of CheckStreamContent.
enum : int {
    OLE2_STREAM_SUMMARY = 1,
    OLE2_STREAM_DOC_SUMMARY = 2,
    OLE2_STREAM_WORKBOOK = 3,
    OLE2_STREAM_POWERPOINT = 4,
    OLE2_STREAM_WORD = 5,
    OLE2_STREAM_ANY = 6,
    OLE2_STREAM_CURRENT_USER = 7,
    OLE2_STREAM_PICTURES = 8,
};

#pragma pack(push, 1)
struct COle2DirRecord {
    char name[64];
    WORD nameLength;
    BYTE type;
    LONG left;
    LONG right;
    LONG child;
    DWORD startSector;
    DWORD size;
    WORD depth;
    DWORD index;
};
#pragma pack(pop)

// A BIFF record id of the record table, or one of the later BIFF8 records
// with a future-record header (0x0850-0x08FF) that current writers add.
bool IsBiffRecord(WORD id);

// One directory entry narrowed: the name bytes (up to nameLength) without
// their zero bytes.
void NarrowOle2Entry(const BYTE* entry, COle2DirRecord& out, DWORD index);

class COle2Reader {
public:
    COle2Reader() = default;
    virtual ~COle2Reader() = default;

    // The stream whose UTF-16 name starts with name's nameBytes bytes, or
    // with wholeDirectory 1 every directory sector in chain order. kind is
    // written when a kind stream is met.
    BOOL ReadStreamByName(CEntryReader* reader, const void* name, int nameBytes, BYTE** buffer, DWORD* size,
                          int* kind, int wholeDirectory);
    BOOL ReadDirectoryStream(CEntryReader* reader, BYTE** buffer, DWORD* size);

    // Whether the clusters hold a complete Word, Excel, PowerPoint or other
    // compound document whose size matches the record's.
    BOOL VerifyFoundDocument(CCorvessaDoc* document, const CFileRecord* record, DWORD clusterCount,
                             const DWORD* clusterList);
    BOOL HasOle2Signature(CCorvessaDoc* document, const CFileRecord* record, DWORD clusterCount,
                          const DWORD* clusterList);
    // Every entry other than a chain mark is below nFat × (bytesPerSector ÷ 4)
    // and differs from the previous one.
    BOOL IsPlausibleFatSector(DWORD nFat, DWORD bytesPerSector, const BYTE* sectorData, int byteCount);

    // Decodes data into summary. With draw 0 (dc null) the thumbnail's width,
    // height and mapping mode are returned; with draw 1 the thumbnail is
    // drawn into dc in (0, 0, *width, *height) by the registered painter
    // (Ole2Summary.h). thumbnail, when given, receives where the picture lies
    // in data.
    static BOOL ParseSummaryInformation(CDocSummary* summary, const BYTE* data, int length, HDC__* dc, int* width, int* height,
                                                       int* mapMode, int draw, int* hasThumbnail, COle2Thumbnail* thumbnail = nullptr);

    // Fills summary from the document reader reads and gives the thumbnail's
    // size in screen pixels (96 per inch); the result is the document kind, 0
    // for no compound file. width and height stay as they were on failure.
    static int GetThumbnailSize(CDocSummary* summary, CEntryReader* reader, int* width, int* height, int* hasThumbnail,
                                    COle2Thumbnail* format = nullptr);

    // Salvage: sectors found by their look when the header's chains cannot
    // be trusted. The reader is open on the damaged file of fileSize bytes.
    BOOL CollectDirectorySectors(CEntryReader* reader, ULONGLONG fileSize, BYTE** buffer, DWORD* size);
    // The first directory sector ("Root Entry" first) and how many good
    // sectors follow it; of several, the live one (ChooseLiveDirectory).
    BOOL FindDirectoryStart(CEntryReader* reader, ULONGLONG fileSize, ULONGLONG* startOffset, DWORD* count);
    // Of several directory starts, the one the FAT found by the scan keeps
    // in use with its streams; the first when no FAT is found.
    ULONGLONG ChooseLiveDirectory(CEntryReader* reader, ULONGLONG fileSize, const std::vector<ULONGLONG>& roots);
    BOOL ScanFatSectors(CEntryReader* reader, ULONGLONG fileSize, BYTE** buffer, DWORD* size);
    // Entries other than chain marks and 0 lie below sectorCount and are not
    // yet marked in usedMap (0xFF: not referenced).
    static BOOL CheckFatEntries(const DWORD* entries, DWORD count, DWORD sectorCount, const BYTE* usedMap);
    // The first storage, stream or root entry with the narrowed name.
    static BOOL FindDirectoryEntry(const char* name, const BYTE* directory, DWORD directorySize,
                                   COle2DirRecord* record);

    // The nFat FAT sectors the header names, accepted only as a whole.
    BOOL ReadHeaderFat(CEntryReader* reader, ULONGLONG fileSize, const BYTE* header, BYTE** fat, DWORD* size);
    // One stream's bytes into output, which holds the size rounded up to
    // whole sectors plus one sector: along fat (fatSize bytes) or, without
    // one, contiguously from the start sector.
    BOOL CopyStreamData(CEntryReader* reader, LONG fileSize, const DWORD* fat, LONG fatSize, BYTE* output,
                        COle2DirRecord record);
    // A stream of at most 4,096 bytes (size bytes into output) through the
    // MiniFAT the header names and the root's mini stream, along fat.
    BOOL ReadSmallStream(CEntryReader* reader, LONG fileSize, const DWORD* fat, LONG fatSize, BYTE* output,
                         DWORD* size, const COle2DirRecord& stream, const COle2DirRecord& root);
    // CopyStreamData once the header's FAT has passed CheckFatEntries: small
    // streams by name through LoadNamedStream, larger ones along fat.
    BOOL CopyStreamDataChecked(CEntryReader* reader, LONG fileSize, const BYTE* header, const DWORD* fat, LONG fatSize,
                               BYTE* output, COle2DirRecord record);
    // The first stream whose narrowed name agrees with name over nameBytes
    // bytes (or, for "Root Entry", the whole directory) into a new buffer;
    // *buffer must be null. kind: 10 compound file, 11 Word, 12 PowerPoint,
    // 13 Excel.
    BOOL LoadNamedStream(CEntryReader* reader, const char* name, int nameBytes, BYTE** buffer, DWORD* size, int* kind);

    // Whether a salvaged stream still walks as its kind's records (kinds
    // below); extra asks the Word check for a plausible environment byte.
    static BOOL CheckStreamContent(const BYTE* data, int length, int kind, int extra);
    static BOOL CheckSummaryStream(const BYTE* data, int length);
    static BOOL CheckDocSummaryStream(const BYTE* data, int length);
    static BOOL CheckWorkbookStream(const BYTE* data, int length);
    // The whole workbook stream walked record by record: every record inside
    // the stream and of a BIFF length, every substream closed by its EOF.
    static BOOL CheckWorkbookRecords(const BYTE* data, int length);
    static BOOL CheckPowerPointStream(const BYTE* data, int length);
    static BOOL CheckCurrentUserStream(const BYTE* data, int length);
    static BOOL CheckPicturesStream(const BYTE* data, int length);
    static BOOL CheckWordStream(const BYTE* data, int length, int extra);
    static BOOL CheckAnyStream();
    // The first 898 bytes of a WordDocument stream; FALSE when shorter.
    static BOOL CopyFib(const BYTE* data, int length, BYTE* destination);
    static BOOL IsPlausibleFib(const BYTE* fib, int extra);
    // The row of type in a record table (Ole2RecordTables.h), 0xFFFF when
    // absent; the OfficeArt range row of an 8-byte record header.
    static WORD FindRecordType(WORD type, int table);
    static WORD FindRecordRange(const BYTE* header);
    // Conversions in the ANSI code page; the destination (capacity units,
    // terminator included) ends with a zero. The result is the number of
    // characters converted.
    static int ToWide(const char* text, int byteCount, WCHAR* destination, int capacity);
    static int ToNarrow(const WCHAR* text, int charCount, char* destination, int capacity);

    // New compound files (root-level streams only). The file gets its name
    // when the storage is released after every write succeeded; with
    // replace 0 an existing file fails.
    static BOOL CreateDocfile(LPCWSTR fileName, int replace, IStorage** storage);
    // Creates (or replaces) the stream and writes length bytes.
    static BOOL WriteStream(IStorage* storage, LPCWSTR streamName, const BYTE* data, DWORD length);
    static BOOL StreamExists(IStorage* storage, LPCWSTR streamName);
    static BOOL ReleaseInterface(IStorage* storage);
    static BOOL ReleaseInterface(IStream* stream);


    // Repair (the Office task). taskKind 1 Word, 2 Excel, 3 PowerPoint.
    // Assessment codes 0..12 of the damage of the file reader reads.
    static int AssessDamage(CEntryReader* reader, ULONGLONG fileSize, int taskKind, IRepairProgress* progress = nullptr);
    // Runs the kind's repair entry; 0 on bad arguments or an unreadable
    // header, else 1. written (optional) receives the number of files written.
    int RepairDocument(CEntryReader* reader, const CFileRecord* record, int code, int kind, UINT codePage,
                       const char* folder, int salvage, const volatile LONG* cancel, IRepairProgress* progress,
                       IRepairProgress* status, void* dialog, int* written = nullptr);
    int RepairWord(CEntryReader* reader, const CFileRecord* record, int code, UINT codePage, const char* folder,
                   int salvage, const volatile LONG* cancel, IRepairProgress* progress, IRepairProgress* status);
    int RepairExcel(CEntryReader* reader, const CFileRecord* record, int code, UINT codePage, const char* folder,
                    int salvage, const volatile LONG* cancel, IRepairProgress* progress, IRepairProgress* status);
    int RepairPowerPoint(CEntryReader* reader, const CFileRecord* record, int code, UINT codePage, const char* folder,
                         int salvage, const volatile LONG* cancel, IRepairProgress* progress, IRepairProgress* status);

    // Output names: the stem of every repair output of record.
    static const char* GetOutputName(const CFileRecord* record);
    static void ReplaceDeletedMark(char* text);
    // The output name up to its last '.' (one in the first position does
    // not count); the whole name without one.
    static std::string GetOutputStem(const CFileRecord* record);
    // dest + "\" + the name made safe, or empty when it would leave dest.
    static CString MakeOutputPath(const char* dest, const char* name);
    // True when the path is empty or free, else the user's answer.
    static BOOL ConfirmOverwrite(const char* path);

    // BIFF workbooks.
    static BOOL RebuildWorkbookStream(const BYTE* data, LONG length, BYTE* output, LONG* outputLength);
    // output holds at least length + 2 * n + 4 bytes.
    static BOOL TrimWorkbookSheets(const BYTE* data, LONG length, int n, BYTE* output, LONG* outputLength);
    // With sheetOffset 0 or more, the one kept sheet's position becomes
    // sheetOffset moved as the others are.
    static BOOL TrimWorkbookSheetsAt(const BYTE* data, LONG length, int n, BYTE* output, LONG* outputLength,
                                     LONGLONG sheetOffset);
    static BOOL FindGlobalsBof(CEntryReader* reader, LONGLONG fileSize, ULONGLONG* offset);
    static BOOL ReadGlobalsSubstream(CEntryReader* reader, LONGLONG fileSize, ULONGLONG offset, BYTE** buffer,
                                     DWORD* length);
    static BOOL FindNextWorksheet(CEntryReader* reader, LONGLONG fileSize, ULONGLONG start, ULONGLONG* offset,
                                  WORD* version);
    static BOOL ReadSheetSubstream(CEntryReader* reader, LONGLONG fileSize, ULONGLONG offset, BYTE** buffer,
                                   DWORD* length);
    static BOOL FindSharedStrings(CEntryReader* reader, LONGLONG fileSize, BYTE** buffer, DWORD* length);
    static LONG FindFirstPptRecord(const BYTE* data, LONG length);

    // Salvaged sheet files; *written counts the files made.
    BOOL WriteSheetFiles(const char* folder, const CFileRecord* record, const BYTE* globals, DWORD globalsLength,
                         const BYTE* sheet, DWORD sheetLength, int sheetNumber);
    BOOL WriteFormatSheets(const char* folder, const CFileRecord* record, CEntryReader* reader, LONGLONG fileSize,
                           const BYTE* strings, DWORD stringsLength);
    static BOOL GetSharedString(const BYTE* data, DWORD length, DWORD index, char* text, int capacity);
    static double DecodeRk(DWORD rk);

    // Formula text.
    static BOOL FormulaToText(const BYTE* tokens, int tokenLength, char* output, int outputSize, WORD version,
                              int available);
    // 17 significant digits, exponent form below 0.1 and from 1e50 on.
    static void FormatNumber(double value, char* output, int size);

    // Word repair: the rebuild's streams, then the raw salvage of texts,
    // text runs, pictures and embedded objects below dest.
    BOOL SalvageWord(const char* dest, const CFileRecord* record, CEntryReader* reader, const volatile LONG* cancel,
                     UINT codePage);
    // The passes of SalvageWord in their order; one pass into folder (the
    // record's output folder) with stem; FALSE ends the salvage. wroteText
    // carries the text pass's outcome to the text-run pass.
    enum : int {
        WORD_PASS_TEXT,
        WORD_PASS_TEXT_RUNS,
        WORD_PASS_PNG,
        WORD_PASS_JPEG,
        WORD_PASS_VISIO,
        WORD_PASS_PRESENTATION,
        WORD_PASS_WORKBOOK,
    };
    BOOL RunWordSalvagePass(int pass, const char* folder, const char* stem, CEntryReader* reader, UINT codePage,
                            bool* wroteText);
    // The text of the Word document whose file information block starts at
    // the reader's position: a new buffer (free), its length and the
    // position after the text bytes. False without a text.
    static BOOL ExtractWordText(CEntryReader* reader, char** text, DWORD* length, ULONGLONG* end);
    // Lines of the text bytes, each ended by CR; buffer holds count + 256.
    static BOOL SplitWordText(BOOL farEast, const BYTE* bytes, DWORD count, char* buffer, DWORD* length);
    static BOOL IsMostlyConvertible(const char* text, DWORD length);
    static BOOL IsWordMagic(WORD value);
    static BOOL IsWordVersion(WORD value);
    BOOL WriteInsertedPng(const char* path, CEntryReader* reader, ULONGLONG offset);
    BOOL WriteInsertedJpeg(const char* path, CEntryReader* reader);
    BOOL WriteInsertedVisio(const char* path, CEntryReader* reader, DWORD length);
    BOOL WriteInsertedPresentation(const char* path, CEntryReader* reader);
    BOOL WriteInsertedWorkbook(const char* path, CEntryReader* reader);

    // PowerPoint repair: the main stream cut to its last complete edit, the
    // companion records, and the raw salvage below dest.
    int RepairPptStream(const char* dest, const CFileRecord* record, BYTE* buffer, DWORD length);
    static DWORD FindUserEditOffset(const BYTE* buffer, DWORD length);
    static BOOL FindUserEditOffsetInBuffer(DWORD* offset, const BYTE* buffer, DWORD length);
    // The 53-byte "Current User" record; false when capacity is too small.
    static BOOL BuildCurrentUser(BYTE* record, DWORD* length, DWORD capacity, DWORD offset);
    static int PatchPersistOffsets(BYTE* buffer, DWORD length);
    int SalvagePowerPoint(const char* dest, const CFileRecord* record, CEntryReader* reader);
    // Picture records from the reader's position on; counter numbers them.
    BOOL WritePictures(const char* graphics, CEntryReader* reader, int* counter);
    BOOL SalvageDocumentContainer(const char* folder, const BYTE* buffer, DWORD length, int n);
    BOOL WriteSlideTexts(const char* saveFolder, const BYTE* buffer, DWORD length);
    BOOL WriteSound(const char* soundFolder, const BYTE* buffer, DWORD length);
    BOOL WriteAudioLink(const char* soundFolder, const BYTE* buffer, DWORD length, int counter);
    BOOL WriteVideoLink(const char* mpgFolder, const BYTE* buffer, DWORD length, int counter);
    BOOL WriteTextBoxText(const char* folder, const BYTE* buffer, DWORD length, int n);
    BOOL WriteNotesText(const char* folder, const BYTE* buffer, DWORD length, int n);
    static void WriteClientTextbox(FILE* file, const BYTE* buffer, DWORD length);
    BOOL WriteEmbeddedPresentation(const char* folder, const BYTE* buffer, DWORD length, int n);
    static BOOL BuildObjectList(const BYTE* exEmbed, DWORD length, std::vector<BYTE>& out);
    // The kind of a PowerPoint record header: 0 unknown, 1 container, 2 atom
    // of the record table, 3 drawing container, 4 other drawing record.
    static int PptRecordKind(const BYTE* header);

    int FilesWritten() const { return m_written; }
    // Passes on one pending message of the repair dialog (when there is one).
    void PumpDialog();

    // Over the record array: unused bytes of the streams' last sectors.
    DWORD SumSlackBytes();
    // Right-sibling chains with depths from record on; false on a bad link.
    BOOL ThreadDirectoryTree(COle2DirRecord* record, int depth);

    void SetRecordsForTest(COle2DirRecord* records, int count)
    {
        m_records = records;
        m_recordCount = count;
    }

private:
    void Stage(IRepairProgress* status, UINT id);
    static void Progress(IRepairProgress* progress, int n);
    BOOL WriteFormatSheet(const char* folder, const char* stem, CEntryReader* reader, LONGLONG fileSize,
                          ULONGLONG offset, WORD version, int count, const BYTE* strings, DWORD stringsLength);
    // Output files: made or replaced (with the overwrite question), counted.
    BOOL WriteOutputFile(const CString& path, const void* data, size_t length, bool ask = true);
    struct StreamOut {
        LPCWSTR name;
        const BYTE* data;
        DWORD length;
    };
    BOOL WriteCompoundOutput(const CString& path, const StreamOut* streams, int count, bool ask);
    // The text pass at the block start at, whose first bytes p holds: the
    // next block start, ~0 when the salvage ends; k numbers the texts.
    ULONGLONG WordTextBlock(const char* folder, const char* stem, CEntryReader* reader, ULONGLONG at, const BYTE* p,
                            int* k, bool* wroteAny);
    // A find at of one of the signature passes: the offset to go on from.
    ULONGLONG WordSignatureFound(int pass, const char* folder, CEntryReader* reader, ULONGLONG at, int* counter);
    BOOL WritePptTextFile(const char* folder, const char* sub, const char* prefix, const BYTE* buffer, DWORD length,
                          int n);
    void WriteTextAtom(FILE* file, int textType, const BYTE* atom, bool wide);
    int m_written = 0;
    void* m_dialog = nullptr;
    std::vector<BYTE> m_objectList;
    UINT m_codePage = 932;
    LONG* m_slot = nullptr;
    int m_recordCount = 0;
    COle2DirRecord* m_records = nullptr;
};
