// Where a carved Word, Excel or PowerPoint file ends among the clusters the
// sector tools gathered for it, read through the compound file's structure
// (header, FAT, directory, main stream), the records of the main stream and,
// when the structure cannot be followed, a classification of each cluster's
// sectors. Where it can, it repairs the list by rebuilding its tail from the
// clusters that precede the last one.
#pragma once

#include "platform/win32/Win32Types.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CCorvessaDoc;
class CEntryReader;
class CFileRecord;

// Classes of clusters and sectors (one code space for both).
enum Ole2SectorClass : BYTE {
    OLE2_CLASS_NONE = 0,
    OLE2_CLASS_HEADER = 1,
    OLE2_CLASS_FAT = 2,
    OLE2_CLASS_EXCEL_RECORDS = 3,
    OLE2_CLASS_STRAY_HEADER = 4,
    OLE2_CLASS_DIRECTORY = 6,
    OLE2_CLASS_SUMMARY = 7,
    OLE2_CLASS_DOC_SUMMARY = 8,
    OLE2_CLASS_TEXT = 9,
    OLE2_CLASS_ZEROS = 10,
    OLE2_CLASS_EXCEL_STRINGS = 11,
    OLE2_CLASS_UNCLASSIFIED = 13,
    OLE2_CLASS_ACCEPTED = 16,
    OLE2_CLASS_POWERPOINT_RECORDS = 17,
    OLE2_CLASS_PICTURE = 18,
};

class COle2LengthFinder {
public:
    COle2LengthFinder(CCorvessaDoc* document, CFileRecord* record);
    virtual ~COle2LengthFinder();
    COle2LengthFinder(const COle2LengthFinder&) = delete;
    COle2LengthFinder& operator=(const COle2LengthFinder&) = delete;

    // The last position of the list that belongs to the file, or -1 when the
    // kind is not 1 to 4 (after a message). A successful repair rewrites the
    // list in place. context is the caller's and not consulted.
    virtual int MeasureOle2Length(CCorvessaDoc* document, int context, CFileRecord* record, int count,
                                  DWORD* clusters, int useFreeClusters);

    // Sector classifiers (class codes above); a header sector met while one
    // is expected is kept for the later sectors' tests.
    int ClassifyExcelSector(const BYTE* sector, int length, int headerExpected);
    int ClassifyPowerPointSector(const BYTE* sector, int length, int headerExpected);
    // The class of a cluster, or OLE2_CLASS_UNCLASSIFIED.
    int GetClusterClass(DWORD cluster) const;

    // Volume sectors and compound-file sectors read so far.
    ULONGLONG SectorsRead() const { return m_sectorsRead; }

    // 1 Word, 2 Excel, 3 PowerPoint, 4 other compound document.
    int m_kind = 0;

private:
    struct DirEntry {
        int type;
        DWORD left, right, child, start, size;
        int index;
    };

    int WordEndSearch(int n, DWORD* list);
    int StreamEndSearch(int n, DWORD* list, bool repair);
    // What a record walk makes of one record header.
    enum class RecordStep { Next, Bad, Resync };
    // The records of a stream's chain, each a header of headerBytes and its
    // body, tested by record(header, body size out).
    template <class Record>
    int StreamRecordWalk(CEntryReader& reader, DWORD start, const std::vector<DWORD>& fat, int n, size_t headerBytes,
                         Record record);
    int ExcelStreamWalk(CEntryReader& reader, DWORD start, const std::vector<DWORD>& fat, int n);
    int PowerPointStreamWalk(CEntryReader& reader, DWORD start, const std::vector<DWORD>& fat, int n);
    bool StreamRepair(const DirEntry& main, int n, DWORD* list, int r);
    int ClusterScan(int n, const DWORD* list);
    int DirectoryCheck(int m, const DWORD* list);
    bool ClusterTest(DWORD cluster, int headerExpected, bool excel);
    int KindEndSearch(int n, DWORD* list);

    bool Verify(int n, const DWORD* list);
    DWORD ClusterBefore(DWORD cluster) const;
    bool OpenReader(CEntryReader& reader, int n, const DWORD* list);
    bool ReadCompoundSector(CEntryReader& reader, ULONGLONG sector, BYTE* out);
    int PositionOf(ULONGLONG offset) const;
    bool FatEntriesValid(const BYTE* data, size_t bytes, DWORD fatSectors, size_t* failingIndex) const;
    int CommonSectorClass(const BYTE* sector, int length);
    bool IsBiffKnown(WORD type, int* fixedLength) const;
    bool IsPowerPointKnown(WORD type, int* container) const;
    bool IsPictureHeader(const BYTE* p) const;

    CCorvessaDoc* m_document = nullptr;
    CFileRecord* m_record = nullptr;
    std::unique_ptr<BYTE[]> m_savedHeader;
    int m_count = 0;
    std::unordered_map<DWORD, BYTE> m_classMap;
    int m_useFreeClusters = 1;
    ULONGLONG m_skipBytes = 0;
    BYTE m_pending[8] = {};
    int m_pendingCount = 0;
    LONGLONG m_pictureRemainder = 0;
    ULONGLONG m_sectorsRead = 0;
    // Per record type: bit 0 BIFF known, bit 1 BIFF fixed at length 0,
    // bit 2 PowerPoint known, bit 3 PowerPoint container, bit 4 drawing.
    std::vector<BYTE> m_recordInfo;
};

// FindLastCluster of the Word (1), Excel (2), PowerPoint (3) and other
// compound-document (4) recognisers: a finder of that kind over the list.
int FindOle2LastCluster(int kind, CCorvessaDoc* document, int context, CFileRecord* record, int count,
                        DWORD* clusters, int useFreeClusters);
