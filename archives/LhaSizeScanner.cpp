/*
 * Walks an LHA archive from header to header to find where its members end, without decoding data.
 * Measure reads the 21 bytes that the three header levels share, lets the method for the level in
 * byte 20 consume the rest, then adds the packed size to reach the next header. This needs each of
 * those methods to leave the reader at the first packed byte. CountLhaMembers is a separate walk
 * that asks for a closing zero byte.
 */
#include "archives/LhaSizeScanner.h"

#include "engine/EntryReader.h"

#include <cstring>
#include <vector>

namespace {
const char* const kMethodIds[] = {"-lhd-", "-lh0-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lz4-"};

bool KnownMethod(const BYTE* id)
{
    for (const char* m : kMethodIds)
        if (memcmp(m, id, 5) == 0)
            return true;
    return false;
}

bool ReadFull(CEntryReader* reader, void* buffer, size_t count)
{
    return count == 0 || reader->Read(buffer, count) == count;
}
}

// The buffer must hold 22 bytes, since level 0 also looks at byte 21.
int CLhaSizeScanner::IsHeader(const BYTE* buffer)
{
    if (!buffer)
        return 0;
    BYTE level = buffer[20];
    if (level > 2 || !KnownMethod(buffer + 2))
        return 0;
    DWORD packed = LhaReadLe32(buffer, 7);
    DWORD size = LhaReadLe32(buffer, 11);
    if (level == 0) {
        // Byte 0 does not count the first two header bytes, so the fixed part makes 20 beside the
        // name. A rest of 22 has two more bytes after the name; 21 fits neither form.
        int rest = (int)buffer[0] - (int)buffer[21];
        if (packed >= 0x80000000u || size >= 0x80000000u || buffer[21] >= 0x80 || !(rest == 20 || rest >= 22))
            return 0;
    } else if (level == 1) {
        if (size >= 0x80000000u || buffer[19] != 0x20)
            return 0;
    } else if (packed >= 0x80000000u || size >= 0x80000000u) {
        return 0;
    }
    return packed < 0x80000000u ? 1 : 0;
}

bool CLhaSizeScanner::ReadLevel0Header(const BYTE* base, CEntryReader* reader)
{
    if (!KnownMethod(base + 2))
        return false;
    BYTE n = 0;
    if (!reader->ReadByte(n))
        return false;
    int rest = (int)base[0] - (int)n;
    if (rest < 20 || rest == 21)
        return false;
    // The name and what follows it up to the header's end.
    std::vector<BYTE> skip((size_t)n + (size_t)(rest - 20));
    // With byte 0 = 34 and a 12-byte name, rest is 22 and 14 bytes are skipped, ending at 36 = 34
    // + 2.
    if (!ReadFull(reader, skip.data(), skip.size()))
        return false;
    m_packedSize = LhaReadLe32(base, 7);
    return m_packedSize < 0x80000000u;
}

// Returns the size of the next extended header, kept in the last two bytes of this one; 0 ends the
// chain. -100000 lies outside the 16-bit sizes and marks failure.
int CLhaSizeScanner::SkipExtendedHeader(int size, CEntryReader* reader)
{
    if (size < 3)
        return -100000;
    std::vector<BYTE> data((size_t)size);
    if (!ReadFull(reader, data.data(), data.size()))
        return -100000;
    return (int)LhaReadLe16(data.data(), (DWORD)size - 2);
}

bool CLhaSizeScanner::ReadLevel1Header(const BYTE* base, CEntryReader* reader)
{
    if (!KnownMethod(base + 2) || base[19] != 0x20)
        return false;
    BYTE n = 0;
    if (!reader->ReadByte(n))
        return false;
    // Five bytes follow the name; the last two, at n + 3, hold the first extended header's size.
    std::vector<BYTE> rest((size_t)n + 5);
    if (!ReadFull(reader, rest.data(), rest.size()))
        return false;
    DWORD packed = LhaReadLe32(base, 7);
    DWORD extended = 0;
    int next = (int)LhaReadLe16(rest.data(), n + 3);
    while (next > 0) {
        // The extended headers are counted in the packed size.
        if ((DWORD)next > packed - extended)
            return false;
        extended += (DWORD)next;
        next = SkipExtendedHeader(next, reader);
        if (next == -100000)
            return false;
    }
    m_level1Size = LhaReadLe32(base, 11);
    // The reader already stands behind the extended headers, so only the data counts; the loop's
    // check keeps this from wrapping.
    m_packedSize = packed - extended;
    return packed < 0x80000000u;
}

bool CLhaSizeScanner::ReadLevel2Header(const BYTE* base, CEntryReader* reader)
{
    if (!KnownMethod(base + 2) || LhaReadLe32(base, 7) >= 0x80000000u || LhaReadLe32(base, 11) >= 0x80000000u)
        return false;
    const ULONGLONG headerStart = reader->GetPosition() - 21;
    BYTE tail[5];
    if (!ReadFull(reader, tail, 5))
        return false;
    // The whole header's size stands first; the extended headers lie inside
    // it (a writer may pad it by a byte).
    const DWORD headerSize = LhaReadLe16(base, 0);
    // The 21 bytes of base and the 5 of tail.
    DWORD consumed = 26;
    if (headerSize < consumed)
        return false;
    int next = (int)LhaReadLe16(tail, 3);
    while (next > 0) {
        if ((DWORD)next > headerSize - consumed)
            return false;
        consumed += (DWORD)next;
        next = SkipExtendedHeader(next, reader);
        if (next == -100000)
            return false;
    }
    // Steps over padding that the chain of extended headers does not count.
    reader->Seek(headerStart + headerSize);
    m_packedSize = LhaReadLe32(base, 7);
    return true;
}

// Returns 1 in every case; *end carries the outcome and stays 0 when no member was read.
int CLhaSizeScanner::Measure(CEntryReader* reader, ULONGLONG* end, DWORD start)
{
    m_packedSize = 0;
    m_level1Size = 0;
    if (end)
        *end = 0;
    if (!reader)
        return 1;
    reader->Seek(start);
    for (;;) {
        BYTE base[21];
        if (!ReadFull(reader, base, 21))
            break;
        bool ok = false;
        if (base[20] == 0)
            ok = ReadLevel0Header(base, reader);
        else if (base[20] == 1)
            ok = ReadLevel1Header(base, reader);
        else if (base[20] == 2)
            ok = ReadLevel2Header(base, reader);
        if (!ok)
            break;
        ULONGLONG next = reader->GetPosition() + m_packedSize;
        reader->Seek(next);
        // Counts one byte more for the closing zero: data ending at 100 gives 101.
        if (end)
            *end = next + 1;
    }
    return 1;
}

// Returns true only when a zero byte stands where a header would begin. The character at base[5]
// is not checked.
bool CountLhaMembers(CEntryReader* reader, ULONGLONG* end)
{
    if (!reader)
        return false;
    reader->Seek(0);
    bool ok = false;
    ULONGLONG size = reader->GetSize();
    for (;;) {
        BYTE base[22];
        if (!ReadFull(reader, base, 1))
            break;
        if (base[0] == 0) {
            ok = true;
            break;
        }
        if (!ReadFull(reader, base + 1, 21) || base[2] != '-' || base[3] != 'l' || base[4] != 'h' || base[6] != '-')
            break;
        std::vector<BYTE> name((size_t)base[21] + 2);
        if (!ReadFull(reader, name.data(), name.size()))
            break;
        // The 2 bytes read after the name and these 3 make up the n + 5 that ReadLevel1Header
        // takes.
        ULONGLONG next = reader->GetPosition() + LhaReadLe32(base, 7) + 3;
        if (size && next > size)
            break;
        reader->Seek(next);
    }
    // After success this is just past the closing zero byte.
    if (end)
        *end = reader->GetPosition();
    return ok;
}
