// The ext2-style directory reader (ext2/ext3, UFS and HTFS with their own
// entry layouts, System V's 16-byte entries and VxFS's hashed blocks): lists one directory's
// entries as records, and walks the slack of each record for entries that a
// deletion left behind (status 1).
#pragma once

#include "engine/EntryReader.h"
#include "engine/UnixFolderReader.h"
#include "unixfs/UnixMapping.h"
#include "unixfs/UnixVolume.h"

#include <vector>

class CDiskVolume;
class CFileRecord;

// Entries pushed on the gap stack at most.
const size_t UNIX_GAP_STACK_LIMIT = 1000;

// The bytes an entry with this name length and record length takes when the
// walk steps over it: the record when it has no room for another entry,
// else the smallest entry that holds the name.
DWORD Ext2EntrySize(DWORD nameLength, DWORD recordLength);
// The same for an HTFS entry (9 bytes before its name).
DWORD HtfsEntrySize(DWORD nameLength, DWORD recordLength);

class CUnixDirReader : public IUnixFolderReader {
public:
    CUnixDirReader(CDiskVolume* volume, int layout);

    BOOL OpenExt2(DWORD inode);
    BOOL FirstExt2(DWORD inode, CFileRecord* record);
    BOOL ReadNextExt2(CFileRecord* record);

    int Open(DWORD inode) override { return OpenExt2(inode); }
    int Next(CFileRecord& out) override { return ReadNextExt2(&out); }
    DWORD GetSelfInode() const override { return m_selfInode; }
    DWORD GetParentInode() const override { return m_parentInode; }

    // One raw entry of the walk.
    struct Entry {
        DWORD inode = 0;
        DWORD recordLength = 0;
        DWORD nameLength = 0;
        DWORD offset = 0;   // within the directory
        size_t depth = 0;   // gap depth when taken (above 0: found in slack)
        const BYTE* name = nullptr;
    };
    // The next entry that passes the walk's validity test; false at the end.
    bool NextExt2Entry(Entry& out);
    void PushGap(DWORD offset);
    DWORD PopGap();

private:
    bool FillBuffer(ULONGLONG offset);
    bool NextSysvEntry(Entry& out);
    bool NextVxfsEntry(Entry& out);
    DWORD NameOffset() const;
    void ReadEntryHeader(const BYTE* p, Entry& e) const;

    CDiskVolume* m_volume;
    int m_layout;
    CEntryReader m_reader;
    std::vector<BYTE> m_buffer;
    ULONGLONG m_bufferOffset = 0; // directory offset of the buffer's first byte
    size_t m_bufferBytes = 0;
    ULONGLONG m_size = 0;
    ULONGLONG m_offset = 0;
    DWORD m_chunk = 0;
    DWORD m_lastInode = 0;
    DWORD m_selfInode = 0;
    DWORD m_parentInode = 0;
    bool m_hashed = false;
    bool m_open = false;
    bool m_ended = false;
    std::vector<DWORD> m_gaps;
    InodeBlockWindow m_inodeBlocks;
};
