// ISO 9660, High Sierra and Joliet folders: the directory records of one
// folder extent, read a sector at a time, become records named from the
// d-characters (lower-cased, version dropped), the Joliet UCS-2 identifier,
// or the Rock Ridge alternate name of the system-use area.
//
// Every record that is whole is listed, zero-length files and any recording
// date included. The plausibility test only serves to find the next record
// again after a damaged one inside a sector. A folder is read over every
// sector its "." record (the descriptor's root record for the root) gives;
// records never cross a sector, and the rest of a sector after an empty slot
// is padding.
//
// Names are the medium's, in code page 932; nothing here makes host names
// (see core/SafeName.h).
#pragma once

#include "platform/win32/Win32Types.h"

#include <vector>

class CDiskVolume;
class CFileRecord;

// Directory record fields (both-endian numbers: their little-endian half).
const DWORD ISO_DR_LENGTH = 0, ISO_DR_EXTENT = 2, ISO_DR_DATA_LENGTH = 10, ISO_DR_DATE = 18,
            ISO_DR_FLAGS_HIGH_SIERRA = 24, ISO_DR_GMT_OFFSET = 24, ISO_DR_FLAGS = 25, ISO_DR_NAME_LENGTH = 32,
            ISO_DR_NAME = 33;
// The smallest record: the fixed part and a one-byte identifier.
const DWORD ISO_DR_MIN_LENGTH = 34;
// File flags.
const BYTE ISO_FLAG_DIRECTORY = 0x02;
// Longest converted name (bytes, without the 0).
const int ISO_NAME_CAPACITY = 512;

// How the identifiers of a volume are read.
struct IsoNaming {
    bool highSierra = false; // flags at byte 24, no GMT offset
    bool joliet = false;     // identifiers are big-endian UCS-2
};
IsoNaming GetIsoNaming(const CDiskVolume& volume);

// A whole record at r (available bytes to the sector's end): length at least
// 34 and inside available, the identifier inside the record.
bool IsWholeIsoRecord(const BYTE* r, DWORD available);
// A whole record whose fields look like a record's: date fields in range
// (any year), a non-empty identifier, an extent and data inside the volume
// (volumeBlocks 0: not tested). Used to resynchronise after damage.
bool IsPlausibleIsoRecord(const BYTE* r, DWORD available, ULONGLONG volumeBlocks);
// The Rock Ridge name ("NM" entries of the system-use area, continuations
// joined) as raw bytes; 0 when the record has none.
int GetIsoAlternateName(const BYTE* r, BYTE* out, int capacity);
// The identifier or alternate name bytes converted to code page 932 in out
// (ISO_NAME_CAPACITY + 1 bytes); the byte count. Joliet identifiers are
// UCS-2; plain identifiers are lower-cased; a trailing ";<version>" (and the
// '.' before it) is dropped; any other ';' becomes '.'.
int ConvertIsoName(const BYTE* bytes, int length, bool joliet, char* out);
// A Rock Ridge name (bytes of the writer's character set: UTF-8 when valid,
// else ASCII) in code page 932; 0 when it cannot be expressed.
int ConvertIsoAlternateName(const BYTE* bytes, int length, char* out);
// The recording date (7 bytes at ISO_DR_DATE) as UTC; the GMT offset is
// applied on ISO 9660 records. FALSE when a field is out of range.
BOOL IsoRecordTimeToFileTime(const BYTE* date, bool highSierra, FILETIME* utc);
// Fills out from a whole record. folderExtent becomes m_parentLocation.
// FALSE when the record gives no listable name (".", "..", an empty name or
// a single '?').
BOOL ParseIsoDirectoryRecord(const CDiskVolume& volume, const BYTE* r, DWORD available, ULONGLONG folderExtent,
                             CFileRecord& out);

// The folder cursor. Bound to a volume; one folder at a time.
class CIsoFolderReader {
public:
    void Bind(CDiskVolume* volume) { m_volume = volume; }
    // 1 when the folder at extent (0 or the root extent: the root) is open
    // and its first sector read.
    int Open(DWORD extent);
    // 1 with the next entry in out, 0 at the end of the folder.
    int ReadEntry(CFileRecord& out);
    // The next whole directory record of the extent, null at its end.
    const BYTE* NextRecord();
    // 1 when the next sector of the extent is in the buffer.
    int ReadNextSector();

    DWORD GetSectorsRead() const { return m_sectorsRead; }
    // The extents named by the folder's "." and ".." records.
    DWORD GetFolderExtent() const { return m_folderExtent; }
    DWORD GetParentExtent() const { return m_parentExtent; }
    bool HasDotRecords() const { return m_haveDots; }
    // Sector and byte offset in it of the record NextRecord gave last.
    ULONGLONG GetRecordSector() const { return m_recordSector; }
    DWORD GetRecordOffset() const { return m_recordOffset; }

private:
    // Records of the sector from m_position on; null at the sector's end.
    const BYTE* NextInSector();

    CDiskVolume* m_volume = nullptr;
    std::vector<BYTE> m_sector;
    DWORD m_sectorSize = 2048;
    DWORD m_position = 0;
    ULONGLONG m_nextSector = 0;
    ULONGLONG m_lastSector = 0;
    DWORD m_sectorsRead = 0;
    DWORD m_currentExtent = 0;
    DWORD m_folderExtent = 0;
    DWORD m_parentExtent = 0;
    bool m_haveDots = false;
    bool m_open = false;
    bool m_sectorLoaded = false;
    ULONGLONG m_recordSector = 0;
    DWORD m_recordOffset = 0;
};
