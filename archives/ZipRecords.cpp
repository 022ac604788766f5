#include "archives/ZipRecords.h"

#include "engine/StreamIO.h"

#include <algorithm>
#include <cstring>

namespace {
USHORT Le16(const BYTE* p) { return (USHORT)(p[0] | p[1] << 8); }
DWORD Le32(const BYTE* p) { return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24; }

// count bytes at the position, only when the stream holds them all.
bool ReadPart(CStreamIO* stream, std::vector<BYTE>& out, DWORD count)
{
    out.clear();
    LONGLONG at = stream->Tell();
    LONGLONG length = stream->GetLength();
    if (at < 0 || length < at || (ULONGLONG)(length - at) < count)
        return false;
    out.resize(count);
    return !count || stream->Read(out.data(), count) == count;
}

bool ReadFixed(CStreamIO* stream, BYTE* buffer, DWORD count, DWORD signature)
{
    return stream && stream->Read(buffer, count) == count && Le32(buffer) == signature;
}
}

bool ReadZipCentralHeader(CStreamIO* stream, CZipCentralHeader& out)
{
    BYTE h[46];
    if (!ReadFixed(stream, h, sizeof h, 0x02014B50))
        return false;
    out.m_signature = Le32(h);
    out.m_versionMadeBy = Le16(h + 4);
    out.m_versionNeeded = Le16(h + 6);
    out.m_flags = Le16(h + 8);
    out.m_method = Le16(h + 10);
    out.m_time = Le16(h + 12);
    out.m_date = Le16(h + 14);
    out.m_crc32 = Le32(h + 16);
    out.m_packedSize = Le32(h + 20);
    out.m_size = Le32(h + 24);
    out.m_nameLength = Le16(h + 28);
    out.m_extraLength = Le16(h + 30);
    out.m_commentLength = Le16(h + 32);
    out.m_diskStart = Le16(h + 34);
    out.m_internalAttributes = Le16(h + 36);
    out.m_externalAttributes = Le32(h + 38);
    out.m_localHeaderOffset = Le32(h + 42);
    return ReadPart(stream, out.m_name, out.m_nameLength) && ReadPart(stream, out.m_extra, out.m_extraLength) &&
           ReadPart(stream, out.m_comment, out.m_commentLength);
}

bool ReadZipDigitalSignature(CStreamIO* stream, CZipDigitalSignature& out)
{
    BYTE h[6];
    if (!ReadFixed(stream, h, sizeof h, 0x05054B50))
        return false;
    out.m_signature = Le32(h);
    out.m_length = Le16(h + 4);
    return ReadPart(stream, out.m_data, out.m_length);
}

bool ReadZipEndRecord(CStreamIO* stream, CZipEndRecord& out)
{
    BYTE h[22];
    if (!ReadFixed(stream, h, sizeof h, 0x06054B50))
        return false;
    out.m_signature = Le32(h);
    out.m_diskNumber = Le16(h + 4);
    out.m_centralDisk = Le16(h + 6);
    out.m_entriesOnDisk = Le16(h + 8);
    out.m_totalEntries = Le16(h + 10);
    out.m_centralSize = Le32(h + 12);
    out.m_centralOffset = Le32(h + 16);
    out.m_commentLength = Le16(h + 20);
    return ReadPart(stream, out.m_comment, out.m_commentLength);
}

LONGLONG FindZipLocalHeader(CStreamIO* stream, ULONGLONG from, ULONGLONG size)
{
    // A header needs its signature and 29 more bytes before the end.
    if (!stream || size < 33 || from > size - 33)
        return -1;
    ULONGLONG limit = size - 33; // last position tested
    std::vector<BYTE> block(kZipSearchBlock + 3);
    for (ULONGLONG base = from; base <= limit; base += kZipSearchBlock) {
        DWORD positions = (DWORD)std::min<ULONGLONG>(kZipSearchBlock, limit - base + 1);
        DWORD want = positions + 3;
        stream->Seek((LONGLONG)base, 0);
        if (stream->Read(block.data(), want) != want)
            return -1;
        for (DWORD i = 0; i < positions;) {
            const void* hit = memchr(block.data() + i, 'P', positions - i);
            if (!hit)
                break;
            i = (DWORD)((const BYTE*)hit - block.data());
            if (block[i + 1] == 'K' && block[i + 2] == 3 && block[i + 3] == 4)
                return (LONGLONG)(base + i);
            ++i;
        }
    }
    return -1;
}
