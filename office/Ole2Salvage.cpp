// Salvage reading: directory and FAT sectors found by their look.
#include "engine/EntryReader.h"
#include "office/Ole2Reader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
const size_t kSector = 512;

// The first entry of a sector looks like a directory entry.
bool HasDirectoryLook(const BYTE* e)
{
    WORD length = ReadLe16(e + 64);
    BYTE type = e[66];
    if (length < 1 || length > 63 || (type != 1 && type != 2 && type != 5) || e[0] == 0)
        return false;
    for (int i = 0; i + 5 <= length && i + 1 < 64; ++i)
        if (e[i] == 0 && (e[i + 1] < 32 || e[i + 1] > 127))
            return false;
    for (int i = length; i < 64; ++i)
        if (e[i])
            return false;
    return true;
}

bool IsGoodEntry(const BYTE* e)
{
    WORD length = ReadLe16(e + 64);
    BYTE type = e[66];
    if (length < 1 || length > 64 || (type != 1 && type != 2 && type != 5))
        return false;
    for (int i = 0; i < length; ++i) {
        BYTE b = e[i];
        if (!(b == 0 || b == 1 || b == 5 || (b >= 32 && b <= 128)))
            return false;
    }
    return true;
}

// The piece at offset: the bytes read, 0 at the end.
size_t ReadPiece(CEntryReader* reader, ULONGLONG offset, BYTE* out)
{
    memset(out, 0, kSector);
    return reader->ReadAt(out, offset, kSector);
}
}

BOOL COle2Reader::CollectDirectorySectors(CEntryReader* reader, ULONGLONG fileSize, BYTE** buffer, DWORD* size)
{
    if (!reader || !buffer || !size || fileSize == 0)
        return FALSE;
    ULONGLONG sectors = fileSize / kSector + 1;
    BYTE piece[kSector];
    std::vector<BYTE> found;
    for (ULONGLONG i = 0; i < sectors; ++i) {
        size_t got = ReadPiece(reader, i * kSector, piece);
        if (got < 128 || got > kSector)
            continue;
        if (HasDirectoryLook(piece))
            found.insert(found.end(), piece, piece + kSector);
    }
    if (found.empty() || found.size() > 0xFFFFFFFFull)
        return FALSE;
    BYTE* out = (BYTE*)malloc(found.size());
    if (!out)
        return FALSE;
    memcpy(out, found.data(), found.size());
    *buffer = out;
    *size = (DWORD)found.size();
    return TRUE;
}

BOOL COle2Reader::FindDirectoryStart(CEntryReader* reader, ULONGLONG fileSize, ULONGLONG* startOffset, DWORD* count)
{
    if (!reader || !startOffset || !count)
        return FALSE;
    static const char16_t root[] = u"Root Entry";
    BYTE piece[kSector];
    ULONGLONG start = 0;
    bool found = false;
    for (ULONGLONG at = 0; at < fileSize; at += kSector) {
        size_t got = ReadPiece(reader, at, piece);
        if (got < 128 || got > kSector)
            break;
        if (memcmp(piece, root, 20) == 0) {
            start = at;
            found = true;
            break;
        }
    }
    if (!found)
        return FALSE;
    DWORD n = 0;
    for (ULONGLONG at = start; at < fileSize; at += kSector) {
        if (ReadPiece(reader, at, piece) != kSector)
            break;
        int good = 0;
        bool bad = false;
        for (int e = 0; e < 4 && !bad; ++e) {
            if (IsGoodEntry(piece + 128 * e))
                ++good;
            else
                bad = true;
        }
        if (good)
            ++n;
        if (bad)
            break;
    }
    if (!n)
        return FALSE;
    *startOffset = start;
    *count = n;
    return TRUE;
}

BOOL COle2Reader::CheckFatEntries(const DWORD* entries, DWORD count, DWORD sectorCount, const BYTE* usedMap)
{
    if (!usedMap || !entries || !count)
        return FALSE;
    bool allFree = true, allZero = true;
    for (DWORD i = 0; i < count; ++i) {
        allFree = allFree && entries[i] == OLE2_FREE_SECTOR;
        allZero = allZero && entries[i] == 0;
    }
    if (allFree || allZero)
        return FALSE;
    for (DWORD i = 0; i < count; ++i) {
        DWORD v = entries[i];
        if (v == 0 || IsOle2ChainEnd(v))
            continue;
        if (v >= sectorCount || usedMap[v] != 0xFF)
            return FALSE;
    }
    return TRUE;
}

BOOL COle2Reader::ScanFatSectors(CEntryReader* reader, ULONGLONG fileSize, BYTE** buffer, DWORD* size)
{
    if (!reader || !buffer || !size || *buffer)
        return FALSE;
    ULONGLONG mapSize = fileSize / kSector + 1;
    if (mapSize > 0xFFFFFFFFull)
        return FALSE;
    std::vector<BYTE> map((size_t)mapSize, 0xFF);
    std::vector<BYTE> found;
    BYTE piece[kSector];
    DWORD entries[128];
    for (ULONGLONG at = 0; at < fileSize; at += kSector) {
        if (ReadPiece(reader, at, piece) != kSector)
            break;
        for (int i = 0; i < 128; ++i)
            entries[i] = ReadLe32(piece + 4 * i);
        if (!CheckFatEntries(entries, 128, (DWORD)mapSize, map.data()))
            continue;
        for (DWORD v : entries)
            if (!IsOle2ChainEnd(v))
                map[v] = 1;
        found.insert(found.end(), piece, piece + kSector);
    }
    if (found.empty() || found.size() > 0xFFFFFFFFull)
        return FALSE;
    BYTE* out = (BYTE*)malloc(found.size());
    if (!out)
        return FALSE;
    memcpy(out, found.data(), found.size());
    *buffer = out;
    *size = (DWORD)found.size();
    return TRUE;
}

BOOL COle2Reader::FindDirectoryEntry(const char* name, const BYTE* directory, DWORD directorySize,
                                     COle2DirRecord* record)
{
    if (!name || !directory || !record || directorySize < kSector)
        return FALSE;
    for (DWORD at = 0; at + 128 <= directorySize; at += 128) {
        const BYTE* e = directory + at;
        WORD length = ReadLe16(e + 64);
        BYTE type = e[66];
        if (length == 0 || length > 64 || (type != 1 && type != 2 && type != 5))
            continue;
        bool bad = false;
        for (int i = 0; i < length && !bad; ++i)
            bad = (e[i] >= 2 && e[i] <= 31 && e[i] != 5) || e[i] >= 129;
        if (bad)
            continue;
        COle2DirRecord r;
        NarrowOle2Entry(e, r, 0);
        if (strcmp(r.name, name) == 0) {
            *record = r;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL COle2Reader::ReadHeaderFat(CEntryReader* reader, ULONGLONG fileSize, const BYTE* header, BYTE** fat, DWORD* size)
{
    if (!reader || !header || !fat || !size || fileSize == 0)
        return FALSE;
    DWORD nFat = ReadLe32(header + 0x2C);
    if (nFat == 0 || nFat >= 110)
        return FALSE;
    std::vector<BYTE> bytes((size_t)nFat * kSector);
    for (DWORD i = 0; i < nFat; ++i) {
        ULONGLONG at = ((ULONGLONG)ReadLe32(header + 0x4C + 4 * i) + 1) * kSector;
        if (reader->ReadAt(&bytes[(size_t)i * kSector], at, kSector) != kSector)
            return FALSE;
    }
    std::vector<DWORD> entries((size_t)nFat * 128);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = ReadLe32(&bytes[i * 4]);
    std::vector<BYTE> map(entries.size(), 0xFF);
    if (!CheckFatEntries(entries.data(), (DWORD)entries.size(), (DWORD)entries.size(), map.data()))
        return FALSE;
    BYTE* out = (BYTE*)malloc(bytes.size());
    if (!out)
        return FALSE;
    memcpy(out, bytes.data(), bytes.size());
    *fat = out;
    *size = (DWORD)bytes.size();
    return TRUE;
}

BOOL COle2Reader::CopyStreamData(CEntryReader* reader, LONG fileSize, const DWORD* fat, LONG fatSize, BYTE* output,
                                 COle2DirRecord record)
{
    if (!reader || !output || record.type == 5 || record.type == 1 || fileSize <= 0)
        return FALSE;
    const DWORD sectors = (DWORD)fileSize / kSector;
    DWORD s = record.startSector;
    if (IsOle2ChainEnd(s) || s > sectors)
        return FALSE;
    const DWORD size = record.size;
    if (fat && fatSize > 0) {
        if (size < 4096 && strncmp(record.name, "Curr", 4) == 0)
            return TRUE;
        const DWORD entries = (DWORD)fatSize / 4;
        // The output holds the size in whole sectors plus one.
        const ULONGLONG room = ((ULONGLONG)size + kSector - 1) / kSector * kSector + kSector;
        ULONGLONG copied = 0;
        std::vector<bool> seen(entries, false);
        while (s < sectors && !IsOle2ChainEnd(s) && copied + kSector <= room) {
            size_t got = reader->ReadAt(output + copied, ((ULONGLONG)s + 1) * kSector, kSector);
            copied += got;
            if (copied > size || s >= entries || seen[s])
                break;
            seen[s] = true;
            s = fat[s];
        }
        return TRUE;
    }
    ULONGLONG copied = 0;
    for (ULONGLONG at = ((ULONGLONG)s + 1) * kSector; copied < size; at += kSector) {
        size_t got = reader->ReadAt(output + copied, at, kSector);
        if (got == 0)
            break;
        copied += got;
    }
    return TRUE;
}
