/*
 * Works on raw MFT records in memory, with little-endian fields at fixed offsets. One function
 * walks the attributes to compare names and parents; the other keeps a few header fields, clears
 * the rest and rebuilds the end marker and update sequence. Both expect the update sequence
 * undone, but the second leaves it applied, so its result is in on-disk form.
 */
#include "engine/EmptyMftRecord.h"

#include "core/DiskVolumeFields.h"
#include "engine/NtfsInode.h"

#include <cstring>

namespace {
constexpr DWORD kFileSignature = 0x454C4946; // "FILE"
constexpr DWORD kAttributeEnd = 0xFFFFFFFF;
constexpr DWORD kFileNameType = 0x30;
constexpr DWORD kUsaStride = 512;
} // namespace

// Whether one $FILE_NAME of the record (update sequence undone) has this
// name and parent.
bool MftRecordHoldsName(const BYTE* record, DWORD size, const char* name, ULONGLONG parent)
{
    if (!record || size < 48)
        return false;
    DWORD at = GetLe16(record + 20);
    while (at + 16 <= size) {
        const DWORD type = GetLe32(record + at);
        const DWORD length = GetLe32(record + at + 4);
        // A length of at least 16 makes each turn advance, and the bound against size - at keeps
        // the next offset from passing the record's end.
        if (type == kAttributeEnd || length < 16 || length > size - at)
            return false;
        if (type == kFileNameType && record[at + 8] == 0 && length >= 24) {
            const DWORD valueLength = GetLe32(record + at + 16);
            const DWORD valueOffset = GetLe16(record + at + 20);
            if (valueOffset <= length && valueLength <= length - valueOffset && valueLength >= 66) {
                const BYTE* value = record + at + valueOffset;
                // The parent reference holds 48 bits of record number and 16 of sequence number;
                // the latter is left out, so a reused parent number still matches.
                const ULONGLONG owner = GetLe32(value) | (ULONGLONG)GetLe16(value + 4) << 32;
                const DWORD count = value[64];
                if (66 + 2 * count <= valueLength) {
                    WCHAR wide[256];
                    for (DWORD i = 0; i < count; ++i)
                        wide[i] = GetLe16(value + 66 + 2 * i);
                    char text[2 * 256 + 1] = {0};
                    WideToAnsi(text, wide, (int)count);
                    if (owner == parent && name && strcmp(text, name) == 0)
                        return true;
                }
            }
        }
        at += length;
    }
    return false;
}

bool MakeEmptyMftRecord(BYTE* record, DWORD size)
{
    if (!record || size < 512)
        return false;
    const WORD usaOffset = GetLe16(record + 4);
    const WORD usaCount = GetLe16(record + 6);
    const WORD sequence = GetLe16(record + 16);
    const WORD firstAttribute = GetLe16(record + 20);
    const DWORD allocated = GetLe32(record + 28);
    const DWORD number = GetLe32(record + 44);
    // The record number fills bytes 44 to 47, which belong to the update sequence array when that
    // starts below 48.
    const bool hasNumber = usaOffset >= 48;
    // For 1024 bytes the count must be 3, one number plus two saved tails; an array at 48 then
    // ends at 54, so a first attribute at 56 passes.
    if (usaCount == 0 || usaOffset < 42 || usaOffset % 2 != 0 || (DWORD)(usaCount - 1) * kUsaStride != size || usaOffset + 2u * usaCount > firstAttribute ||
        firstAttribute % 8 != 0 || firstAttribute + 8u > size)
        return false;
    // Read before the record is cleared. 0xFFFF is followed by 1, so the number 0 is skipped.
    WORD usn = GetLe16(record + usaOffset);
    usn = usn == 0xFFFF ? 1 : (WORD)(usn + 1);
    memset(record, 0, size);
    PutLe32(record, kFileSignature);
    PutLe16(record + 4, usaOffset);
    PutLe16(record + 6, usaCount);
    PutLe16(record + 16, sequence);
    PutLe16(record + 20, firstAttribute);
    PutLe32(record + 24, firstAttribute + 8u);
    PutLe32(record + 28, allocated ? allocated : size);
    if (hasNumber)
        PutLe32(record + 44, number);
    PutLe32(record + firstAttribute, kAttributeEnd);
    // The update sequence: each 512-byte stride ends with the number, its
    // own last two bytes kept in the array.
    PutLe16(record + usaOffset, usn);
    for (DWORD i = 0; i + 1 < usaCount; ++i) {
        BYTE* tail = record + kUsaStride * i + kUsaStride - 2;
        memcpy(record + usaOffset + 2 + 2 * i, tail, 2);
        PutLe16(tail, usn);
    }
    return true;
}

