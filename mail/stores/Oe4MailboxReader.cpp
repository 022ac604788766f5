#include "mail/stores/Oe4MailboxReader.h"

#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "mail/stores/MailSignatures.h"

#include <algorithm>
#include <cstring>

namespace {
const BYTE kMarker[4] = {0x00, 0x7F, 0x00, 0x7F};

DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

void PutLe32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (BYTE)(v >> (8 * i));
}

// The first position in [from, limit) where a marker starts, or -1;
// readable receives how far the data could be read when none was found.
LONGLONG FindMarker(CEntryReader* reader, ULONGLONG from, ULONGLONG limit, ULONGLONG& readable)
{
    BYTE chunk[65536 + sizeof kMarker];
    ULONGLONG base = from;
    readable = from;
    while (base < limit) {
        size_t want = (size_t)std::min<ULONGLONG>(sizeof chunk, limit - base + sizeof kMarker - 1);
        size_t got = reader->ReadAt(chunk, base, want);
        readable = std::min(limit, base + got);
        if (got < sizeof kMarker)
            return -1;
        for (size_t i = 0; i + sizeof kMarker <= got; ++i) {
            if (base + i >= limit)
                return -1;
            if (chunk[i] == 0 && memcmp(chunk + i, kMarker, sizeof kMarker) == 0)
                return (LONGLONG)(base + i);
        }
        if (got < want)
            return -1;
        base += got - (sizeof kMarker - 1);
    }
    return -1;
}
}

int COe4MailboxReader::ReadFileHeader(CEntryReader* reader)
{
    memset(m_fileHeader, 0, sizeof m_fileHeader);
    if (!reader || reader->Read(m_fileHeader, sizeof m_fileHeader) != sizeof m_fileHeader)
        return 0;
    return IsOe4MailboxSignature(m_fileHeader) ? 1 : 0;
}

DWORD COe4MailboxReader::MeasureToNextMarker(CEntryReader* reader, ULONGLONG limit)
{
    const ULONGLONG from = reader->GetPosition();
    ULONGLONG readable = from;
    LONGLONG at = FindMarker(reader, from, limit, readable);
    ULONGLONG stop = at >= 0 ? (ULONGLONG)at : std::max(from, readable);
    reader->Seek(stop);
    return (DWORD)std::min<ULONGLONG>(stop - from, 0xFFFFFFFFu);
}

DWORD COe4MailboxReader::MeasureLength(CEntryReader* reader)
{
    if (!reader)
        return 0;
    const ULONGLONG start = reader->GetPosition();
    reader->Seek(0);
    if (!ReadFileHeader(reader)) {
        reader->Seek(start);
        return 0;
    }
    const DWORD count = Le32(m_fileHeader + 8);
    // Unreadable sectors may read as zeros: the walk never goes past what
    // the volume holds, whatever the header says.
    ULONGLONG end = Le32(m_fileHeader + 16);
    if (CDiskVolume* volume = reader->GetVolume())
        end = std::min<ULONGLONG>(end, volume->m_totalSectors * volume->m_sectorSize);
    ULONGLONG position = kFileHeaderSize;
    ULONGLONG result = 0;
    // One marker past the announced count is still measured.
    for (ULONGLONG i = 0; position < end && i <= count;) {
        reader->Seek(position);
        if (reader->Read(m_messageHeader, sizeof m_messageHeader) != sizeof m_messageHeader)
            break;
        if (memcmp(m_messageHeader, kMarker, sizeof kMarker) != 0) {
            // On to the next position that holds a marker.
            ULONGLONG readable = 0;
            LONGLONG next = FindMarker(reader, position + 1, end, readable);
            if (next < 0)
                break;
            position = (ULONGLONG)next;
            continue;
        }
        DWORD text = MeasureToNextMarker(reader, end);
        PutLe32(m_messageHeader + 12, text);
        // Nothing counts past the data end, not even a header across it.
        result = std::min(position + kMessageHeaderSize + text, end);
        position = result;
        ++i;
    }
    reader->Seek(start);
    return (DWORD)std::min<ULONGLONG>(result, 0xFFFFFFFFu);
}
