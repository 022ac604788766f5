#include "archives/AlzArchive.h"

#include "archives/ArchiveEntry.h"
#include "archives/ArchiveEntryList.h"
#include "archives/Crc32.h"
#include "engine/InflateReader.h"
#include "engine/StreamIO.h"
#include "platform/win32/MbcsLead.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

namespace {
const BYTE kArchiveMagic[6] = {'A', 'L', 'Z', 1, 0x0A, 0};

uint64_t LeN(const BYTE* p, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}
}

CAlzArchive::~CAlzArchive()
{
    delete m_bzip2;
    delete m_inflater;
}

DWORD CAlzArchive::ReadRaw(void* buffer, DWORD length) { return m_stream ? m_stream->Read(buffer, length) : 0; }

bool CAlzArchive::OpenArchive(const char* path)
{
    if (!CArchiveReader::OpenArchive(path))
        return false;
    BYTE magic[6];
    if (ReadRaw(magic, 6) != 6 || memcmp(magic, kArchiveMagic, 6) != 0) {
        m_reason = "not an ALZ archive";
        m_stream->Close();
        return false;
    }
    return true;
}

int CAlzArchive::Rewind() { return (int)Seek(8, 0); }

CArchiveEntry* CAlzArchive::ReadAlzEntryHeader()
{
    if (!m_stream)
        return nullptr;
    ++m_moveSerial;
    ULONGLONG headerOffset = (ULONGLONG)m_stream->Tell();
    BYTE head[13];
    if (ReadRaw(head, 4) != 4 || memcmp(head, "BLZ\x01", 4) != 0)
        return nullptr;
    if (ReadRaw(head + 4, 2) != 2 || ReadRaw(head + 6, 7) != 7)
        return nullptr;
    DWORD nameLength = (DWORD)LeN(head + 4, 2);
    if (nameLength > (DWORD)kMaxNameLength)
        return nullptr;
    int width = head[11] >> 4;
    ULONGLONG packed = 0, size = 0;
    DWORD crc = 0;
    if (width != 0) {
        if (width != 1 && width != 2 && width != 4 && width != 8)
            return nullptr;
        BYTE sizes[22];
        DWORD want = (DWORD)(2 * width + 6);
        if (ReadRaw(sizes, want) != want)
            return nullptr;
        crc = (DWORD)LeN(sizes + 2, 4);
        packed = LeN(sizes + 6, width);
        size = LeN(sizes + 6 + width, width);
    }
    std::string name(nameLength, '\0');
    if (nameLength && ReadRaw(name.data(), nameLength) != nameLength)
        return nullptr;
    for (size_t i = 0; i < name.size(); ++i) {
        if (IsCp932LeadByte((BYTE)name[i]) && i + 1 < name.size() && IsCp932TrailByte((BYTE)name[i + 1]))
            ++i;
        else if (name[i] == '\\')
            name[i] = '/';
    }
    BYTE dlz[4];
    bool haveFour = true;
    if (ReadRaw(dlz, 4) != 4) {
        haveFour = false;
        // A member without data at the very end of the archive.
        if (packed != 0)
            return nullptr;
        m_stream->Seek((LONGLONG)(headerOffset + 13 + (width ? 2 * width + 6 : 0) + nameLength), 0);
        memset(dlz, 0, 4);
    }
    CArchiveEntry* entry = new (std::nothrow) CArchiveEntry();
    if (!entry)
        return nullptr;
    entry->m_headerOffset = headerOffset;
    entry->m_nameLength = (USHORT)nameLength;
    if (haveFour && toupper(dlz[0]) == 'D' && toupper(dlz[1]) == 'L' && toupper(dlz[2]) == 'Z' && dlz[3] == 1 &&
        packed >= 4) {
        entry->m_method = 1;
        packed -= 4;
    } else {
        entry->m_method = 2;
        if (haveFour)
            m_stream->Seek(-4, 1);
    }
    entry->m_packedSize = packed;
    entry->m_size = size;
    entry->m_extra = packed == size ? 1 : 0;
    entry->m_crc32 = crc;
    entry->m_crcKnown = width != 0;
    entry->m_encrypted = (head[11] & 1) != 0;
    entry->m_flags = head[11];
    entry->m_name = CString(name.data(), (int)name.size());
    entry->m_dataOffset = (ULONGLONG)m_stream->Tell();
    entry->m_reader = this;
    return entry;
}

CArchiveEntry* CAlzArchive::ReadNextEntry() { return ReadAlzEntryHeader(); }

ULONGLONG CAlzArchive::BuildEntryList()
{
    if (!m_entries) {
        m_entries = new (std::nothrow) CArchiveEntryList(&CArchiveEntryList::DeleteEntry);
        if (!m_entries)
            return 0;
    }
    if (!m_stream)
        return 0;
    Rewind();
    ULONGLONG total = 0;
    while (CArchiveEntry* entry = ReadNextEntry()) {
        if (!m_entries->Append(entry)) {
            delete entry;
            break;
        }
        total += entry->m_size;
        m_stream->Seek((LONGLONG)(entry->m_dataOffset + entry->m_packedSize), 0);
        if ((ULONGLONG)m_stream->Tell() != entry->m_dataOffset + entry->m_packedSize)
            break;
    }
    return total;
}

bool CAlzArchive::CheckExtractable(CArchiveEntry* entry)
{
    if (!entry)
        return false;
    if (entry->m_encrypted) {
        m_reason = "the member is encrypted";
        return false;
    }
    return true;
}

bool CAlzArchive::StartStored()
{
    m_mode = 0;
    m_window.Start(m_stream, m_currentEntry->m_dataOffset, m_currentEntry->m_size);
    return true;
}

bool CAlzArchive::StartBzip2(ULONGLONG packed, ULONGLONG unpacked)
{
    if (!m_bzip2)
        m_bzip2 = new (std::nothrow) CAlzBzip2Reader();
    if (!m_bzip2)
        return false;
    m_mode = 1;
    m_bzip2->Start(m_stream, m_currentEntry->m_dataOffset, packed, unpacked);
    return true;
}

bool CAlzArchive::StartInflate()
{
    if (!m_inflater)
        m_inflater = new (std::nothrow) InflateReader();
    m_mode = 2;
    return m_inflater && m_inflater->OpenStream(m_stream);
}

bool CAlzArchive::OpenEntry(CArchiveEntry* entry)
{
    m_reason = "";
    if (!entry || !m_stream || !CheckExtractable(entry))
        return false;
    if (!CArchiveReader::OpenEntry(entry))
        return false;
    bool ok = entry->m_extra ? StartStored()
              : entry->m_method == 2 ? StartInflate()
                                     : StartBzip2(entry->m_packedSize, entry->m_size);
    if (!ok) {
        m_entryOpen = 0;
        m_reason = "the member cannot be decoded";
        return false;
    }
    m_crc = 0;
    return true;
}

int CAlzArchive::ReadDecoded(BYTE* buffer, int length)
{
    switch (m_mode) {
    case 0:
        return m_window.Read(buffer, length);
    case 2: {
        DWORD before = m_inflater->GetTotalOut();
        int r = m_inflater->Inflate(buffer, (LONG)length);
        DWORD got = m_inflater->GetTotalOut() - before;
        if (got > (DWORD)length)
            got = (DWORD)length;
        if (got < (DWORD)length && r != 0 && r != 3 && r != -1) {
            m_reason = "the member's compressed data is damaged";
            return -1;
        }
        return (int)got;
    }
    default: {
        int got = m_bzip2->Read(buffer, length);
        if (got < 0 && m_bzip2->GetError())
            m_reason = m_bzip2->GetError();
        return got;
    }
    }
}

int CAlzArchive::ReadEntry(BYTE* buffer, int length)
{
    if (!m_entryOpen || !m_currentEntry || !m_stream)
        return -1;
    CArchiveEntry* entry = m_currentEntry;
    if (length <= 0 || !buffer)
        return 0;
    ULONGLONG remaining = entry->m_size - std::min(m_delivered, entry->m_size);
    if (remaining == 0)
        return 0;
    int want = (int)std::min<ULONGLONG>((ULONGLONG)length, remaining);
    int got = ReadDecoded(buffer, want);
    if (got <= 0) {
        if (m_reason.IsEmpty())
            m_reason = "the member ends before its size";
        return -1;
    }
    m_crc = UpdateCrc32(m_crc, buffer, (size_t)got);
    m_delivered += (ULONGLONG)got;
    if (m_delivered == entry->m_size && entry->m_crcKnown && m_crc != entry->m_crc32) {
        m_reason = "CRC-32 mismatch";
        return -1;
    }
    return got;
}
