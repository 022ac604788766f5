// UDF folders as found-entry records. A folder is opened from the block of
// its ICB (its File Entry or Extended File Entry); every sector of every
// extent its allocation descriptors name is read, continuation descriptors
// followed, and the File Identifier Descriptors are turned one by one into
// records, each completed from the child's own entry. Deleted identifiers
// are listed with status 1. Blocks are sectors of the volume; descriptor
// blocks are relative to the partition start.
#pragma once

#include "platform/win32/Win32Types.h"

#include <vector>

class CDiskVolume;
class CFileRecord;

enum : WORD {
    UDF_TAG_FSD = 256,
    UDF_TAG_FID = 257,
    UDF_TAG_ALLOCATION_EXTENT = 258,
    UDF_TAG_FILE_ENTRY = 261,
    UDF_TAG_EXTENDED_FILE_ENTRY = 266,
};

// Allocation descriptor types (ICB flags AND 7).
enum : BYTE { UDF_AD_SHORT = 0, UDF_AD_LONG = 1, UDF_AD_EXTENDED = 2, UDF_AD_EMBEDDED = 3 };

// FID characteristics.
enum : BYTE {
    UDF_FID_HIDDEN = 0x01,
    UDF_FID_DIRECTORY = 0x02,
    UDF_FID_DELETED = 0x04,
    UDF_FID_PARENT = 0x08,
    UDF_FID_METADATA = 0x10,
};

const DWORD UDF_FILE_ENTRY_SIZE = 176;
const DWORD UDF_EXTENDED_FILE_ENTRY_SIZE = 216;
// Bytes of a folder's identifiers read at most.
const DWORD UDF_MAX_FOLDER_BYTES = 64u << 20;
// Allocation extent descriptors followed for one entry at most.
const int UDF_MAX_CONTINUATIONS = 4096;

// The fields of a (Extended) File Entry that the readers use.
struct UdfFileEntry {
    WORD tag = 0;
    BYTE adType = 0;
    DWORD headerSize = 0; // 176 or 216
    ULONGLONG infoLength = 0;
    DWORD eaLength = 0;
    DWORD adLength = 0;
    DWORD accessedAt = 0, modifiedAt = 0, thirdAt = 0; // timestamp offsets
    DWORD DataOffset() const { return headerSize + eaLength; }
};

// One extent of a file in file order; sector 0: allocated or not, but not
// recorded (reads as zeros).
struct UdfExtent {
    ULONGLONG sector = 0;
    ULONGLONG bytes = 0;
};

// Reads the entry at block; false when the tag is neither 261 nor 266 or the
// lengths pass the block.
bool ParseUdfFileEntry(const BYTE* block, DWORD blockSize, UdfFileEntry& out);
// Every extent the entry's allocation descriptors (types 0 to 2) name,
// continuation extents followed (bounded). A zero-length descriptor ends the
// list. False for embedded data, an unknown type or a descriptor that cannot
// be read.
bool CollectUdfExtents(CDiskVolume& volume, const BYTE* block, const UdfFileEntry& entry, std::vector<UdfExtent>& out);
// Start sector of the volume's partition (from its partition descriptor).
ULONGLONG GetUdfPartitionStart(const CDiskVolume& volume);
// 1 for tag identifiers 1 to 9 and 256 to 266.
int IsKnownUdfTagId(WORD id);
// A d-string identifier (compression id 8: 8-bit characters, 16: big-endian
// UTF-16) in the ANSI code page into out (capacity bytes, terminated); the
// bytes written.
int ConvertUdfName(const BYTE* identifier, int length, char* out, int capacity);
// A UDF timestamp (12 bytes) as local time.
FILETIME UdfTimestampToLocal(const BYTE* stamp);
// Completes a record from the entry at the absolute ICB block as a folder
// listing does (m_inode = the ICB block; location, size and times): 1, 0
// when it is no readable file entry (the record is left alone), -1 for an
// allocation descriptor type above 3 (after a message box).
int FillRecordFromUdfEntry(CDiskVolume& volume, ULONGLONG icbBlock, bool folder, CFileRecord& record);

// One folder's listing.
class CUdfFolderReader {
public:
    void Bind(CDiskVolume* volume) { m_volume = volume; }
    // Opens the folder whose ICB lies at the absolute block; 1 when its
    // identifiers are in the buffer.
    int OpenFolder(ULONGLONG block);
    int FindFirstEntry(ULONGLONG block, CFileRecord& out) { return OpenFolder(block) && ReadEntry(out); }
    // The next listable identifier as a record; 0 at the end of the folder.
    int ReadEntry(CFileRecord& out);
    // Absolute ICB block of the record ReadEntry gave last (0: none).
    ULONGLONG GetEntryIcb() const { return m_entryIcb; }

private:
    struct Fid {
        BYTE characteristics = 0;
        DWORD icbLength = 0;
        DWORD icbBlock = 0;
        size_t offset = 0; // in m_data
        const BYTE* identifier = nullptr;
        int identifierLength = 0;
    };
    bool HasCompleteFid() const;
    int NextFid(Fid& out);
    bool AppendExtent(const UdfExtent& extent, ULONGLONG& remaining);
    ULONGLONG ExtentBlockAt(size_t offset) const;

    CDiskVolume* m_volume = nullptr;
    ULONGLONG m_partitionStart = 0;
    std::vector<BYTE> m_data; // the folder's identifier bytes
    struct Piece {
        size_t offset;
        ULONGLONG block;
    };
    std::vector<Piece> m_pieces; // where each extent's bytes begin in m_data
    size_t m_position = 0;
    bool m_open = false;
    ULONGLONG m_entryIcb = 0;
    std::vector<BYTE> m_child;
};
