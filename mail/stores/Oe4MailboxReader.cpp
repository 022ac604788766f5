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

// The first position p in [from, limit) where a marker starts, or -1;
// readable receives how far the data could be read when none was found.
LONGLONG FindMarker(CEntryReader* reader, ULONGLONG from, ULONGLONG limit, ULONGLONG& readable)
{
    BYTE chunk[65536 + sizeof kMarker];
    ULONGLONG base = from;
    readable = from;
    while (base < limit) {
        size_t want = (size_t)std::min<ULONGLONG>(sizeof chunk, limit - base + sizeof kMarker - 1);
        size_t got = reader->ReadAt(chunk, base, want);
        readable = base + got;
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

DWORD COe4MailboxReader::MeasureLength(CEntryReader* reader)
{
    if (!reader)
        return 0;
    BYTE header[kFileHeaderSize];
    if (reader->ReadAt(header, 0, sizeof header) != sizeof header || !IsOe4MailboxSignature(header))
        return 0;
    const DWORD count = Le32(header + 8);
    // Unreadable sectors may read as zeros: the walk never goes past what
    // the volume holds, whatever the header says.
    ULONGLONG end = Le32(header + 16);
    if (CDiskVolume* volume = reader->GetVolume())
        end = std::min<ULONGLONG>(end, volume->m_totalSectors * volume->m_sectorSize);
    ULONGLONG position = kFileHeaderSize;
    ULONGLONG result = 0;
    for (ULONGLONG i = 0; position < end && i <= count; ++i) {
        ULONGLONG readable = 0;
        LONGLONG at = FindMarker(reader, position, end, readable);
        if (at < 0)
            break;
        BYTE message[kMessageHeaderSize];
        if (reader->ReadAt(message, (ULONGLONG)at, sizeof message) != sizeof message)
            break;
        LONGLONG next = FindMarker(reader, (ULONGLONG)at + kMessageHeaderSize, end, readable);
        result = next >= 0 ? (ULONGLONG)next : std::min(end, std::max(readable, (ULONGLONG)at + kMessageHeaderSize));
        position = result;
    }
    reader->Seek(0);
    return (DWORD)result;
}
