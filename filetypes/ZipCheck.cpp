#include "filetypes/ZipCheck.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"

#include <cstring>
#include <vector>

namespace {
DWORD Le16(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8);
}

DWORD Le32(const BYTE* p)
{
    return Le16(p) | (Le16(p + 2) << 16);
}

DWORD Clamp(ULONGLONG v)
{
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)v;
}
}

namespace {
// A local header, a central directory header or the end record.
bool IsZipRecordAt(const BYTE* p)
{
    return p[0] == 'P' && p[1] == 'K' &&
           ((p[2] == 3 && p[3] == 4) || (p[2] == 1 && p[3] == 2) || (p[2] == 5 && p[3] == 6));
}
}

ULONGLONG FindZipMemberEnd(CEntryReader* reader, ULONGLONG dataStart, DWORD compressed, DWORD flags)
{
    if (!reader)
        return 0;
    ULONGLONG end = dataStart + compressed;
    if (!(flags & 8))
        return end;
    BYTE probe[4];
    if (compressed) {
        bool hasSignature = reader->ReadAt(probe, end, 4) == 4 && memcmp(probe, "PK\x07\x08", 4) == 0;
        return end + (hasSignature ? 16 : 12);
    }
    // No size in the local header: the descriptor tells it. Read in blocks
    // that overlap by a descriptor and the header after it.
    const size_t kBlock = 65536, kOverlap = 20;
    std::vector<BYTE> block(kBlock + kOverlap);
    for (ULONGLONG at = dataStart; at - dataStart < ZIP_MAX_DESCRIPTOR_SEARCH; at += kBlock) {
        size_t got = reader->ReadAt(block.data(), at, block.size());
        for (size_t i = 0; i + 16 <= got && i < kBlock; ++i) {
            const BYTE* p = block.data() + i;
            ULONGLONG before = at + i - dataStart;
            // "PK" 07 08, CRC, compressed size, size, then the next record.
            if (memcmp(p, "PK\x07\x08", 4) == 0 && Le32(p + 8) == before && i + 20 <= got &&
                IsZipRecordAt(p + 16))
                return at + i + 16;
            if (Le32(p + 4) == before && before && IsZipRecordAt(p + 12))
                return at + i + 12;
        }
        if (got < block.size())
            break;
    }
    return 0;
}

int CheckZipStructure(CEntryReader* reader, DWORD* length)
{
    DWORD scratch = 0;
    DWORD& out = length ? *length : scratch;
    if (!reader)
        return 0;
    CStructureBytes bytes(reader);
    BYTE fields[3 * 256];
    for (;;) {
        BYTE signature[4];
        if (bytes.Read(signature, 4) != 4) {
            out = Clamp(bytes.GetPosition());
            return 0;
        }
        if (memcmp(signature, "PK\x03\x04", 4) == 0) {
            BYTE h[26];
            if (bytes.Read(h, 26) != 26)
                return 0;
            DWORD name = Le16(h + 22), extra = Le16(h + 24);
            if (name > ZIP_MAX_FIELD || extra > ZIP_MAX_FIELD)
                return 0;
            if (bytes.Read(fields, name + extra) != name + extra)
                return 0;
            ULONGLONG end = FindZipMemberEnd(reader, bytes.GetPosition(), Le32(h + 14), Le16(h + 2));
            if (!end)
                return 0;
            bytes.Seek(end);
            out = Clamp(bytes.GetPosition());
        } else if (memcmp(signature, "PK\x01\x02", 4) == 0) {
            BYTE h[42];
            if (bytes.Read(h, 42) != 42)
                return 0;
            DWORD name = Le16(h + 24), extra = Le16(h + 26), comment = Le16(h + 28);
            if (name > ZIP_MAX_FIELD || extra > ZIP_MAX_FIELD || comment > ZIP_MAX_FIELD)
                return 0;
            if (bytes.Read(fields, name + extra + comment) != name + extra + comment)
                return 0;
            out = Clamp(bytes.GetPosition());
        } else if (memcmp(signature, "PK\x05\x06", 4) == 0) {
            BYTE h[18];
            if (bytes.Read(h, 18) != 18)
                return 0;
            DWORD comment = Le16(h + 16);
            if (comment > ZIP_MAX_FIELD)
                return 0;
            if (bytes.Read(fields, comment) != comment)
                return 0;
            out = Clamp(bytes.GetPosition());
            return 1;
        } else {
            out = Clamp(bytes.GetPosition());
            return 0;
        }
    }
}
