// FAT12/FAT16/FAT32 folders: the 32-byte folder entry and its tests, long
// names, DOS times, and the folder cursor that lists a folder one record at a
// time, live and deleted entries alike.
//
// Long names have up to 20 parts (255 characters). A live run is joined with
// its 8.3 entry only when it is complete and its checksum is the 8.3 name's;
// a long name that code page 932 cannot hold lists under the 8.3 name (the
// entries after it are still read). An 8.3 name shows with the lower-case
// flags of byte 12. A folder ends when its chain comes back to one of its
// clusters, leaves the volume's clusters or the volume's sectors.
//
// Names: a record's m_name is the name as read from the medium (long name or
// 8.3 text, in code page 932), refused only by IsValidFileName, so that the
// lists show and compare what the medium holds. Nothing here makes host
// names: whoever turns a record name into a host file name passes it through
// core/SafeName.h (MakeSafeFileName / JoinSafePath) at that point.
#pragma once

#include "platform/win32/Time.h"
#include "platform/win32/Win32Types.h"

#include <unordered_set>
#include <vector>

class CDiskVolume;
class CFileRecord;

const int FAT_ENTRY_SIZE = 32;
// Long names: up to 20 parts of 13 characters (255 characters and the end).
const int LFN_MAX_PARTS = 20;
const int LFN_CHARS_PER_PART = 13;
// Slots of the long-name accumulator; deleted runs fill them downward.
const int LFN_SLOTS = 63;

// Entry classes of ClassifyFatDirEntry.
enum : int {
    FAT_ENTRY_UNUSABLE = 0,
    FAT_ENTRY_FOLDER = 1,
    FAT_ENTRY_FILE = 2,
    FAT_ENTRY_LONG_NAME = 3,
    FAT_ENTRY_EMPTY_LABEL = 4,
    FAT_ENTRY_CLUSTER_BEYOND = 5,
};

// Class of one 32-byte entry on the given volume.
int ClassifyFatDirEntry(const CDiskVolume& volume, const BYTE* entry);
// "NAME.EXT" into out (at least 13 bytes); 0 (out empty) when the first byte
// is 0. The first byte is copied as it is (0xE5 and 0x05 included).
int FormatFatShortName(const BYTE* entry, char* out);
// The ordinal of a long-name end part (first byte 0x41 to 0x54), else 0.
int GetLfnLastOrdinal(const BYTE* entry);
// Up to 13 characters before the first NUL; bytes copied (26 for a full part).
int CopyLfnChars(const BYTE* entry, WCHAR* out);
// A well-formed long-name part whose characters convert to code page 932.
int IsValidLongNameEntry(const BYTE* entry);
// The same without the code-page test.
int IsWellFormedLongNameEntry(const BYTE* entry);
int IsValidShortNameEntry(const BYTE* entry);
int IsValidFatFileEntry(const BYTE* entry, const CDiskVolume& volume);
// 16 entries (512 bytes) that look like the folder entries of cluster.
int IsFatDirectorySector(const BYTE* entries, ULONGLONG cluster, const CDiskVolume& volume);
int IsLongNameAttribute(const BYTE* entry);
int IsEmptyEntryName(const BYTE* entry);
int HasLowercaseAscii(const BYTE* bytes, int count);
int IsNumberText(const char* text, int length, BOOL hexAllowed);
// DOS date and time plus the 10-ms count, in the stored time zone.
BOOL FatDateTimeToFileTime(WORD date, WORD time, BYTE tenMs, FILETIME* out);

// The folder cursor. Bound to a volume; the engine copies its settings in
// before every open.
class CFatFolderReader {
public:
    CFatFolderReader();

    void Bind(CDiskVolume* volume) { m_volume = volume; }
    CDiskVolume* GetVolume() const { return m_volume; }

    // 1 when the folder at cluster (0 or the root cluster: the root) is open
    // and its first sector read.
    int Open(DWORD cluster);
    // 1 with the next entry in out, 0 at the end of the folder.
    int ReadEntry(CFileRecord& out);
    // 1 when the next sector of the folder is in the sector buffer.
    int ReadNextSector();
    // The next 32-byte entry, null at the end of the folder.
    const BYTE* NextEntrySlot();
    // Byte offset in the folder of the entry that comes next.
    DWORD GetPosition() const;
    // GetPosition on FAT volumes (codes 1 and 2), else 0.
    DWORD GetEntryOffset() const;
    // Run of long-name parts ending with its 8.3 entry: 1 with out filled.
    int ParseEntryRun(const BYTE* entries, int count, CFileRecord& out);

    DWORD GetSectorsRead() const { return m_sectorsRead; }
    // Sector and slot (0-based) of the 8.3 entry ReadEntry gave last.
    ULONGLONG GetEntrySector() const { return m_nextSector - 1; }
    DWORD GetEntrySlot() const { return m_entryIndex ? m_entryIndex - 1 : 0; }
    // The folder's own cluster from its "." entry, 0 root, -1 none.
    LONG GetFolderCluster() const { return m_folderCluster; }
    // First two entries of the sector buffer.
    const BYTE* GetSectorBuffer() const { return m_sector.data(); }
    BOOL IsFolderFree() const { return m_folderFree; }

    // Settings, copied from the engine.
    int m_listDeleted = 1;
    int m_chainFatCopy = 0;
    int m_freeTestFatCopy = 0;

private:
    struct LongNameRun {
        bool collecting = false;
        int counter = 0;
        BYTE checksum = 0;
        int bytes = 0;
        DWORD beginOffset = 0;
        WCHAR slots[LFN_SLOTS][LFN_CHARS_PER_PART];
        void Reset() { collecting = false; counter = 0; bytes = 0; }
    };
    enum class RunStep { Stored, Started, Reset, Skipped, Broken };
    RunStep AddLongNamePart(LongNameRun& run, const BYTE* entry, DWORD position, bool strict);
    // Fills out from an 8.3 entry and the run; false when the name is refused.
    bool FillRecord(CFileRecord& out, const BYTE* entry, int entryClass, LongNameRun& run, DWORD position,
                    DWORD endOffset, bool withSpan);
    bool StepCluster();

    CDiskVolume* m_volume = nullptr;
    std::vector<BYTE> m_sector;
    DWORD m_currentCluster = 0;
    DWORD m_firstCluster = 0;
    BOOL m_folderFree = FALSE;
    DWORD m_rootEntryLimit = 0x7FFF;
    DWORD m_rootSectors = 0;
    DWORD m_entriesPerSector = 16;
    ULONGLONG m_nextSector = 0;
    DWORD m_sectorsRead = 0;
    DWORD m_entryIndex = 0;
    LONG m_folderCluster = 0;
    // Clusters of the chain visited in this folder: a chain that comes back
    // ends the folder.
    std::unordered_set<DWORD> m_visited;
    LongNameRun m_run;
};
