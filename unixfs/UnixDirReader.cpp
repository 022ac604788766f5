#include "unixfs/UnixDirReader.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/FileNames.h"
#include "engine/FileRecord.h"
#include "unixfs/Ext2Reader.h"
#include "unixfs/UnixNames.h"

#include <algorithm>
#include <cstring>

namespace {
// Bytes of the directory read at a time.
const DWORD WINDOW_BYTES = 65536;

DWORD Round4(DWORD v)
{
    return (v + 3) & ~3u;
}
}

DWORD HtfsEntrySize(DWORD nameLength, DWORD recordLength)
{
    DWORD r = Round4(nameLength + 9);
    DWORD l = Round4(recordLength);
    if (recordLength != 0 && l < r + 12)
        return l;
    return r;
}

DWORD Ext2EntrySize(DWORD nameLength, DWORD recordLength)
{
    DWORD r = Round4(nameLength);
    DWORD l = Round4(recordLength);
    if (recordLength != 0 && l < r + 20)
        return l;
    return r + 8;
}

CUnixDirReader::CUnixDirReader(CDiskVolume* volume, int layout)
    : m_volume(volume), m_layout(layout), m_reader(volume)
{
}

void CUnixDirReader::ReadEntryHeader(const BYTE* p, Entry& e) const
{
    CUnixVolumeInfo* info = GetUnixInfo(*m_volume);
    DWORD flags = info ? info->flags : 0;
    e.inode = GetUnix32(flags, p);
    e.recordLength = GetUnix16(flags, p + 4);
    switch (m_layout) {
    case UNIX_DIR_SYSV:
        e.inode = GetLe16(p);
        e.recordLength = 16;
        e.nameLength = (DWORD)strnlen((const char*)p + 2, 14);
        break;
    case UNIX_DIR_HTFS:
        e.recordLength = GetLe16(p + 6);
        e.nameLength = p[8];
        break;
    case UNIX_DIR_VXFS:
        e.nameLength = GetUnix16(flags, p + 6);
        break;
    case UNIX_DIR_UFS44:
        e.nameLength = p[7];
        break;
    case UNIX_DIR_UFS_OLD:
        e.nameLength = GetUnix16(flags, p + 6);
        break;
    default:
        e.nameLength = p[6];
        break;
    }
}

bool CUnixDirReader::FillBuffer(ULONGLONG offset)
{
    // The window starts at the chunk that holds offset.
    ULONGLONG start = offset - offset % m_chunk;
    if (start >= m_bufferOffset && offset < m_bufferOffset + m_bufferBytes &&
        std::min<ULONGLONG>(start + m_chunk, m_size) <= m_bufferOffset + m_bufferBytes)
        return true;
    size_t want = (size_t)std::min<ULONGLONG>(WINDOW_BYTES - WINDOW_BYTES % m_chunk, m_size - start);
    if (want < m_chunk)
        want = (size_t)std::min<ULONGLONG>(m_chunk, m_size - start);
    m_buffer.resize(std::max<size_t>(want, m_chunk));
    size_t got = m_reader.ReadAt(m_buffer.data(), start, want);
    m_bufferOffset = start;
    m_bufferBytes = got;
    return got > offset - start;
}

void CUnixDirReader::PushGap(DWORD offset)
{
    if (!m_gaps.empty())
        offset = std::min(offset, m_gaps.back());
    m_gaps.push_back(offset);
}

DWORD CUnixDirReader::PopGap()
{
    DWORD v = m_gaps.back();
    m_gaps.pop_back();
    return v;
}

BOOL CUnixDirReader::OpenExt2(DWORD inode)
{
    m_open = false;
    m_ended = false;
    m_gaps.clear();
    m_inodeBlocks.Clear();
    m_bufferBytes = 0;
    m_bufferOffset = 0;
    m_offset = 0;
    m_selfInode = m_parentInode = 0;
    CUnixVolumeInfo* info = m_volume ? GetUnixInfo(*m_volume) : nullptr;
    if (!info)
        return FALSE;
    m_lastInode = GetUnixLastInode(info);
    m_chunk = m_volume->m_clusterSize;
    if (m_chunk < 512 || inode == 0 || inode > m_lastInode)
        return FALSE;
    CUnixInode dir;
    dir.number = inode;
    dir.info = info;
    if (!m_volume->LoadInode(&dir, 0) || (dir.mode & UNIX_TYPE_MASK) != UNIX_TYPE_DIR)
        return FALSE;
    m_hashed = info->fsCode == UNIX_FS_EXT2 && (dir.ext2.flags & EXT2_INDEX_FL);
    if (!m_reader.OpenInode(inode))
        return FALSE;
    // A directory is no larger than the volume, nor than the medium behind
    // it when its size is known.
    m_size = std::min<ULONGLONG>(m_reader.GetSize(), m_volume->m_clusterCount * (ULONGLONG)m_chunk);
    if (const ULONGLONG source = m_volume->m_sourceBytes) {
        const ULONGLONG base = m_volume->m_baseSector * m_volume->m_sectorSize;
        m_size = std::min<ULONGLONG>(m_size, source > base ? source - base : 0);
    }
    if (m_size < 24 || !FillBuffer(0) || m_bufferBytes < 24)
        return FALSE;
    if (m_layout == UNIX_DIR_VXFS) {
        // VxFS folders keep no "." entry to name themselves.
        m_selfInode = inode;
        m_open = true;
        return TRUE;
    }
    Entry dot, dotDot;
    const DWORD second = m_layout == UNIX_DIR_SYSV ? 16 : 12;
    const DWORD name = NameOffset();
    ReadEntryHeader(m_buffer.data(), dot);
    ReadEntryHeader(m_buffer.data() + second, dotDot);
    if (dot.nameLength != 1 || m_buffer[name] != '.' || dot.recordLength != second || dotDot.nameLength != 2 ||
        m_buffer[second + name] != '.' || m_buffer[second + name + 1] != '.')
        return FALSE;
    m_selfInode = dot.inode;
    m_parentInode = dotDot.inode;
    m_open = true;
    return TRUE;
}

DWORD CUnixDirReader::NameOffset() const
{
    return m_layout == UNIX_DIR_SYSV ? 2 : m_layout == UNIX_DIR_HTFS ? 9 : m_layout == UNIX_DIR_VXFS ? 10 : 8;
}

bool CUnixDirReader::NextSysvEntry(Entry& out)
{
    while (m_open && !m_ended && m_offset + 16 <= m_size) {
        if (!FillBuffer(m_offset) || m_offset + 16 > m_bufferOffset + m_bufferBytes) {
            m_ended = true;
            return false;
        }
        const BYTE* p = m_buffer.data() + (m_offset - m_bufferOffset);
        Entry e;
        ReadEntryHeader(p, e);
        e.offset = (DWORD)m_offset;
        e.name = p + 2;
        m_offset += 16;
        if (e.inode <= m_lastInode) {
            out = e;
            return true;
        }
    }
    return false;
}

bool CUnixDirReader::NextVxfsEntry(Entry& out)
{
    CUnixVolumeInfo* info = GetUnixInfo(*m_volume);
    const DWORD flags = info ? info->flags : 0;
    while (m_open && !m_ended && m_offset < m_size) {
        ULONGLONG blockStart = m_offset - m_offset % m_chunk;
        ULONGLONG blockEnd = std::min<ULONGLONG>(blockStart + m_chunk, m_size);
        if (!FillBuffer(m_offset) || m_offset >= m_bufferOffset + m_bufferBytes) {
            m_ended = true;
            return false;
        }
        blockEnd = std::min<ULONGLONG>(blockEnd, m_bufferOffset + m_bufferBytes);
        const BYTE* block = m_buffer.data() + (blockStart - m_bufferOffset);
        if (m_offset == blockStart) {
            // The block's header and its hash slots come first.
            if (blockEnd - blockStart < 4) {
                m_offset = blockEnd;
                continue;
            }
            m_offset = blockStart + 2 * (ULONGLONG)GetUnix16(flags, block + 2) + 4;
            continue;
        }
        if (m_offset + 8 > blockEnd) {
            m_offset = blockEnd;
            continue;
        }
        const BYTE* p = m_buffer.data() + (m_offset - m_bufferOffset);
        Entry e;
        ReadEntryHeader(p, e);
        if (e.recordLength == 0 || e.recordLength > m_chunk) {
            m_ended = true;
            return false;
        }
        if (m_offset + e.recordLength > blockEnd) {
            m_offset = blockEnd;
            continue;
        }
        e.offset = (DWORD)m_offset;
        e.name = p + 10;
        m_offset += e.recordLength;
        if (10 + e.nameLength > e.recordLength || e.inode > m_lastInode)
            continue;
        out = e;
        return true;
    }
    return false;
}

bool CUnixDirReader::NextExt2Entry(Entry& out)
{
    if (m_layout == UNIX_DIR_SYSV)
        return NextSysvEntry(out);
    if (m_layout == UNIX_DIR_VXFS)
        return NextVxfsEntry(out);
    while (m_open && !m_ended) {
        if (m_offset >= m_size)
            return false;
        ULONGLONG blockStart = m_offset - m_offset % m_chunk;
        ULONGLONG blockEnd = std::min<ULONGLONG>(blockStart + m_chunk, m_size);
        if (!FillBuffer(m_offset) || m_offset + 8 > m_bufferOffset + m_bufferBytes) {
            m_ended = true;
            return false;
        }
        blockEnd = std::min<ULONGLONG>(blockEnd, m_bufferOffset + m_bufferBytes);
        if (blockEnd - m_offset < 8) {
            m_offset = m_gaps.empty() ? blockEnd : PopGap();
            continue;
        }
        const BYTE* p = m_buffer.data() + (m_offset - m_bufferOffset);
        Entry e;
        ReadEntryHeader(p, e);
        // UFS names are stored with their terminating zero.
        const bool htfs = m_layout == UNIX_DIR_HTFS;
        DWORD size = htfs ? HtfsEntrySize(e.nameLength, e.recordLength)
                          : Ext2EntrySize(m_layout == UNIX_DIR_EXT2 ? e.nameLength : e.nameLength + 1, e.recordLength);
        ULONGLONG limit = m_gaps.empty() ? m_offset + e.recordLength : m_gaps.back();
        limit = std::min(limit, blockEnd);
        // The name lies inside the entry's own record.
        bool valid = size >= 12 && e.inode <= m_lastInode && m_offset + size <= limit &&
                     NameOffset() + e.nameLength <= size && (!htfs || e.inode != 0);
        if (!valid) {
            // A record that cannot be an entry ends its block; one in the
            // slack ends the walk of that slack.
            if (m_gaps.empty())
                m_offset = blockEnd;
            else
                m_offset = PopGap();
            continue;
        }
        e.depth = m_gaps.size();
        e.offset = (DWORD)m_offset;
        e.name = p + NameOffset();
        // Index data hides behind ".." of a hashed directory's first block.
        bool indexSlack = m_hashed && m_offset == 12;
        if (e.recordLength >= size + 12 && !indexSlack) {
            if (m_gaps.size() >= UNIX_GAP_STACK_LIMIT) {
                m_ended = true;
                return false;
            }
            PushGap((DWORD)std::min<ULONGLONG>(m_offset + e.recordLength, blockEnd));
        }
        m_offset += indexSlack ? e.recordLength : size;
        out = e;
        return true;
    }
    return false;
}

BOOL CUnixDirReader::FirstExt2(DWORD inode, CFileRecord* record)
{
    return OpenExt2(inode) && ReadNextExt2(record);
}

BOOL CUnixDirReader::ReadNextExt2(CFileRecord* record)
{
    if (!record)
        return FALSE;
    InodeBlockWindow::Use window(m_inodeBlocks);
    Entry e;
    while (NextExt2Entry(e)) {
        if (e.nameLength == 0 || e.nameLength > (m_layout == UNIX_DIR_VXFS ? 256u : 255u) || e.inode == 0)
            continue;
        CUnixInode inode;
        inode.number = e.inode;
        inode.info = GetUnixInfo(*m_volume);
        if (!m_volume->LoadInode(&inode, 0))
            continue;
        // A symbolic link is a small file holding its target.
        DWORD type = inode.mode & UNIX_TYPE_MASK;
        if (type != UNIX_TYPE_FILE && type != UNIX_TYPE_DIR && type != UNIX_TYPE_LINK)
            continue;
        bool deleted = inode.links == 0 || e.depth > 0;
        std::string name = ConvertUnixName(e.name, e.nameLength);
        // The System V readers return every deleted entry as it stands.
        bool sysv = m_layout == UNIX_DIR_SYSV || m_layout == UNIX_DIR_HTFS;
        if (deleted && !sysv && !IsValidPathText(name.c_str()))
            continue;
        CFileRecord& r = *record;
        if (!r.SetName(name.c_str()))
            return FALSE;
        bool folder = type == UNIX_TYPE_DIR;
        r.m_kind = folder ? RECORD_KIND_FOLDER : RECORD_KIND_FILE;
        r.m_attributes = folder ? RECORD_ATTR_FOLDER : RECORD_ATTR_ARCHIVE;
        UnixTimeToFileTime(inode.ctime, &r.m_created);
        UnixTimeToFileTime(inode.atime, &r.m_accessed);
        UnixTimeToFileTime(inode.mtime, &r.m_modified);
        r.m_size = inode.size;
        r.m_location = e.inode;
        r.m_inode = e.inode;
        r.m_parentLocation = m_selfInode;
        r.m_recordNumber = RECORD_NO_NUMBER;
        r.m_parentRecordNumber = RECORD_NO_NUMBER;
        r.m_status = deleted ? RECORD_STATUS_DELETED : RECORD_STATUS_NORMAL;
        r.m_dataStart = 0;
        r.m_entryOffset = 0;
        r.m_entrySpan = 0;
        r.m_mark = 0;
        r.SetShortName("");
        return TRUE;
    }
    return FALSE;
}
