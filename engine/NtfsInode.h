// CNtfsInode: one MFT record read from the volume, its attributes collected
// (extension records of an attribute list included) and sorted by type, the
// run lists of its non-resident attributes, and reads of any attribute's data
// (plain, sparse and compressed). The $I30 index walk of a folder inode lives
// in NtfsIndexWalker.cpp, the compressed reads in NtfsCompression.cpp.
#pragma once

#include "core/NtfsFile.h"
#include "platform/win32/Win32Types.h"

#include <set>
#include <string>
#include <span>
#include <vector>

class CDiskVolume;
class CFileRecord;
class CString;

// A run: first cluster (NTFS_SPARSE_CLUSTER for a hole) and length in clusters.
struct CNtfsRun {
    DWORD m_cluster;
    DWORD m_length;
};
const DWORD NTFS_SPARSE_CLUSTER = 0xFFFFFFFF;
// Attribute header flag (offset 12) of encrypted data, and the file
// attribute of an encrypted file in the standard information.
const WORD NTFS_ATTR_FLAG_ENCRYPTED = 0x4000;
const DWORD NTFS_FILE_ATTRIBUTE_ENCRYPTED = 0x4000;

// One attribute: a copy of its on-disk header (first 64 bytes), its name, its
// resident value or its runs.
struct CNtfsAttribute {
    DWORD m_type = 0;
    std::u16string m_name;
    BYTE m_header[64] = {};
    std::vector<BYTE> m_value;    // resident
    std::vector<CNtfsRun> m_runs; // non-resident
    ULONGLONG m_runTotal = 0;     // clusters the runs cover: the next VCN
    size_t m_cursorIndex = 0;     // run found last by FindRunForVcn
    ULONGLONG m_cursorVcn = 0;

    // Empty as made, the storage of its name, value and runs kept.
    void Reset();
    bool IsResident() const { return m_header[8] == 0; }
    bool IsCompressed() const { return m_header[12] != 0; }
    // Data size (non-resident) or value length (resident).
    ULONGLONG GetSize() const;
    ULONGLONG GetAllocatedSize() const;
    bool HasName(const char* name) const;
};

// One level of a folder's index descent: an index record and the entry the
// walk stands at.
struct CNtfsIndexFrame {
    std::vector<BYTE> m_buffer;
    DWORD m_vcn = 0;
    DWORD m_offset = 0;    // current entry
    DWORD m_reserved = 0;
    DWORD m_nextOffset = 0; // after the entry handed out last
    DWORD m_lastLength = 0;
};

class CNtfsInode : public INtfsFile {
public:
    CNtfsInode();
    ~CNtfsInode() override;
    CNtfsInode(const CNtfsInode&) = delete;
    CNtfsInode& operator=(const CNtfsInode&) = delete;

    // Loading.
    BOOL Load(CDiskVolume* volume, LONGLONG recordNumber) override;
    BOOL LoadAtSector(CDiskVolume* volume, ULONGLONG sector);
    // Load by the record's MFT number when the volume maps that number to the
    // record's location, else LoadAtSector of the location.
    BOOL LoadForRecord(CDiskVolume* volume, const CFileRecord& record);
    // Fills record from the MFT record at sector; a folder takes its own
    // number from its first index entry (TRUE only when above 15). Results
    // as FillRecordFromMft (NtfsFolderReader.h).
    BOOL FillRecordFromSector(CDiskVolume* volume, ULONGLONG sector, CFileRecord& record);
    // The record's name in the ANSI code page; FALSE when it has none.
    BOOL GetFileNameText(CString& out);
    void Clear();

    // Attributes.
    CNtfsAttribute* FindAttribute(DWORD type, const char* name);
    ULONGLONG GetAttributeSize(DWORD type, const char* name) override;
    BOOL IsResidentAttribute(DWORD type, const char* name);
    // The unnamed $DATA, or null.
    CNtfsAttribute* FindDataAttribute();
    // Header copy of the unnamed $DATA, or null.
    const BYTE* GetDataAttribute();
    DWORD ReadAttribute(DWORD type, const char* name, ULONGLONG offset, BYTE* buffer, DWORD length) override;
    DWORD ReadAttributeData(DWORD type, const char* name, ULONGLONG offset, BYTE* buffer, DWORD length)
    {
        return ReadAttribute(type, name, offset, buffer, length);
    }
    // Reads the attribute's data at offset (plain, sparse or compressed).
    DWORD ReadAttributeAt(CNtfsAttribute& attribute, ULONGLONG offset, BYTE* buffer, DWORD length);
    LONGLONG GetRecordSector(ULONGLONG recordNumber) override;
    // Cluster of a VCN of the unnamed $DATA (or the $I30 allocation), past the
    // last run extrapolated; 0 when there is none.
    DWORD GetDataLcn(ULONGLONG vcn);
    // The attribute (else the $I30 allocation) when non-resident and not compressed.
    CNtfsAttribute* GetMappedAttribute(DWORD type, const char* name);
    // The extension record holding the attribute's piece at offset; empty when none.
    std::vector<BYTE> LoadExtensionRecordFor(DWORD type, const char* name, ULONGLONG offset);

    // Record parsing.
    BOOL InsertAttribute(const BYTE* header, DWORD length);
    BOOL ParseRecordAttributes(const BYTE* record, LONGLONG recordNumber);
    BOOL CollectAttributes(LONGLONG recordNumber);
    BOOL ProcessAttributeList(const BYTE* list, ULONGLONG size);
    BOOL ParseExtensionRecords(ULONGLONG first, DWORD count);
    BOOL PrepareReadBuffers();

    // Compressed data.
    DWORD ReadCompressed(CNtfsAttribute& attribute, ULONGLONG offset, BYTE* buffer, DWORD length);
    DWORD ReadCompressionUnits(CNtfsAttribute& attribute, ULONGLONG offset, BYTE* buffer, DWORD length);
    // One 4,096-byte chunk of the compressed stream; bytes decoded, 0 on failure.
    DWORD ReadCompressedChunk(CNtfsAttribute& attribute, ULONGLONG chunk, BYTE* output);
    DWORD ReadChunkedStream(CNtfsAttribute& attribute, ULONGLONG offset, BYTE* buffer, DWORD length);
    // Bytes of the stored stream (holes left out); -1 past the data size.
    LONGLONG ReadAttributeBytes(CNtfsAttribute& attribute, ULONGLONG offset, BYTE* buffer, DWORD length);
    const BYTE* GetAttributeSector(CNtfsAttribute& attribute, ULONGLONG sector);
    const BYTE* GetCachedSector(LONGLONG sector);
    void TouchSectorSlot(int slot);

    // Folder index walk (NtfsIndexWalker.cpp). Entries are copied into output,
    // which holds capacity bytes; an entry longer than that is passed over.
    BOOL BeginIndexWalk();
    BOOL NextIndexEntry(BYTE* output, DWORD capacity);
    BOOL GetIndexEntryAtPosition(ULONGLONG& position, BYTE* output, DWORD capacity);
    BOOL FindIndexEntryByName(const char* name, int length, BYTE* output, DWORD capacity);
    int GetIndexDepth() const { return m_indexTop + 1; }
    size_t GetIndexStackCapacity() const { return m_indexStack.size(); }

    CDiskVolume* GetVolume() const { return m_volume; }
    LONGLONG GetRecordNumber() const { return m_recordNumber; }
    const std::vector<BYTE>& GetRecord() const { return m_record; }
    std::span<const CNtfsAttribute> GetAttributes() const { return {m_attributes.data(), m_attributeCount}; }
    bool IsEncrypted() const { return m_encrypted; }
    bool IsLoaded() const { return !m_record.empty(); }
    // Record flags (bit 0 in use, bit 1 folder); 0 when nothing is loaded.
    WORD GetRecordFlags() const;

private:
    BOOL LoadRecord(CDiskVolume* volume, LONGLONG recordNumber, ULONGLONG sector, bool bySector);
    DWORD ReadPlain(CNtfsAttribute& attribute, ULONGLONG offset, BYTE* buffer, DWORD length);
    DWORD RecordBytes() const;
    DWORD ClusterBytes() const;

    // Index walk helpers.
    friend struct CNtfsIndexWalk;
    BOOL PushIndexFrame();
    const BYTE* PopIndexFrame();
    void ResetIndexStack();
    BOOL DescendIntoEntry(const BYTE* entry, BYTE* output, DWORD capacity);
    BOOL LoadIndexFrame(DWORD vcn, BYTE* output, DWORD capacity);
    BOOL ReadIndexRecord(DWORD vcn, BYTE* buffer);
    BOOL ReadIndexRootInto(std::vector<BYTE>& buffer);
    DWORD IndexRecordBytes() const;

    CDiskVolume* m_volume = nullptr;
    LONGLONG m_recordNumber = -1;
    ULONGLONG m_sector = 0;
    bool m_bySector = false;
    std::vector<BYTE> m_record;
    // The record's attributes first, then those of records loaded before,
    // kept for their storage.
    std::vector<CNtfsAttribute> m_attributes;
    size_t m_attributeCount = 0;
    std::vector<DWORD> m_visited;
    bool m_encrypted = false;

    // Compressed reads.
    std::vector<BYTE> m_unitBuffer;
    std::vector<BYTE> m_decodedBuffer;
    std::vector<BYTE> m_chunkBuffer;
    struct ChunkEntry {
        DWORD m_offset;
        WORD m_length;
    };
    // Every 16th chunk of the stored stream, as far as the reads reached, and
    // the chunk found last.
    std::vector<ChunkEntry> m_chunkIndex;
    const CNtfsAttribute* m_chunkIndexOwner = nullptr;
    ULONGLONG m_chunkIndexSize = 0;
    ULONGLONG m_chunkIndexStored = 0;
    ChunkEntry m_chunkLast{0, 0};
    ULONGLONG m_chunkLastNumber = 0;
    struct SectorSlot {
        int m_age = 0;
        LONGLONG m_sector = -1;
        std::vector<BYTE> m_buffer;
    };
    SectorSlot m_slots[4];

    // Index descent, one stack per inode.
    std::vector<CNtfsIndexFrame> m_indexStack;
    int m_indexTop = 0;
    std::set<ULONGLONG> m_indexVisited; // index records entered by the current walk
};

// Run lists.
// The run holding vcn (index == run count when vcn lies beyond all runs).
void FindRunForVcn(CNtfsAttribute& attribute, ULONGLONG vcn, size_t& index, ULONGLONG& start);
// Appends the runs of an on-disk non-resident header of length bytes;
// clusterCount bounds the runs (0: unchecked). FALSE on a malformed list.
BOOL DecodeRunlist(CNtfsAttribute& attribute, const BYTE* header, DWORD length, DWORD clusterBytes,
                   ULONGLONG clusterCount);
// One mapping pair at cursor (end bounds it); 0, or -1 on a bad width.
int ParseMappingPair(const BYTE*& cursor, const BYTE* end, DWORD& length, DWORD& cluster, int& sparse);
void AddNtfsRun(CNtfsAttribute& attribute, size_t index, DWORD cluster, DWORD length);

// Text helpers.
// UTF-16 to the ANSI code page into output (2 * count + 1 bytes), terminated;
// the bytes written.
int WideToAnsi(char* output, const WCHAR* text, int count);
int CompareUtf16(const WCHAR* a, const WCHAR* b, int count);
int CompareUtf16WithBytes(const WCHAR* a, const char* b, int count);
// Diagnostics of the NTFS code: formatted and dropped.
void DebugTrace(const char* format, ...);

// Makes CNtfsInode the volume's NTFS file class (done once at start-up).
void RegisterNtfsInodes();
