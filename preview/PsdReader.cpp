#include "preview/PsdReader.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"

#include <cstring>

int IsPsdSignature(CEntryReader* reader)
{
    if (!reader)
        return 0;
    BYTE signature[4];
    if (reader->Read(signature, 4) != 4)
        return 0;
    return memcmp(signature, "8BPS", 4) == 0 ? 1 : 0;
}

WORD CPsdReader::ReadWord(CStructureBytes& bytes)
{
    BYTE b[2];
    if (bytes.Read(b, 2) != 2)
        return 0;
    return (WORD)((b[0] << 8) | b[1]);
}

DWORD CPsdReader::ReadDword(CStructureBytes& bytes)
{
    BYTE b[4];
    if (bytes.Read(b, 4) != 4)
        return 0;
    return ((DWORD)b[0] << 24) | ((DWORD)b[1] << 16) | ((DWORD)b[2] << 8) | b[3];
}

bool CPsdReader::ReadRowByteCounts(CStructureBytes& bytes, ULONGLONG count, std::vector<DWORD>* counts,
                                   ULONGLONG& total)
{
    total = 0;
    if (counts)
        counts->clear();
    for (ULONGLONG i = 0; i < count; ++i) {
        BYTE b[2];
        if (bytes.Read(b, 2) != 2)
            return false;
        const DWORD n = (DWORD)((b[0] << 8) | b[1]);
        total += n;
        if (counts)
            counts->push_back(n);
    }
    return true;
}

namespace {
// Moves over count bytes that must all be present.
bool SkipPresent(CStructureBytes& bytes, DWORD count)
{
    BYTE chunk[4096];
    while (count > 0) {
        size_t want = count < sizeof chunk ? count : sizeof chunk;
        if (bytes.Read(chunk, want) != want)
            return false;
        count -= (DWORD)want;
    }
    return true;
}

bool SectionMeasurable(DWORD length)
{
    return length != 0 && length < PSD_MEASURE_SECTION_LIMIT;
}
}

DWORD CPsdReader::MeasureLength(CEntryReader* reader, int* valid)
{
    if (valid)
        *valid = 1;
    if (!reader)
        return 0;
    CStructureBytes bytes(reader);
    BYTE head[4], reserved[6];
    if (bytes.Read(head, 4) != 4)
        return 0;
    ReadWord(bytes); // version
    if (bytes.Read(reserved, 6) != 6)
        return 0;
    DWORD channels = ReadWord(bytes);
    DWORD rows = ReadDword(bytes);
    DWORD columns = ReadDword(bytes);
    const DWORD depth = ReadWord(bytes);
    ReadWord(bytes); // colour mode
    if (rows > PSD_MAX_SIDE || columns > PSD_MAX_SIDE)
        return 0;
    // The colour mode data must be there whole; it is read, not kept.
    DWORD modeLength = ReadDword(bytes);
    if (modeLength && !SkipPresent(bytes, modeLength))
        return 0;
    DWORD resources = ReadDword(bytes);
    if (!SectionMeasurable(resources))
        return 0;
    bytes.Skip(resources);
    DWORD layers = ReadDword(bytes);
    if (!SectionMeasurable(layers))
        return 0;
    bytes.Skip(layers);
    WORD compression = ReadWord(bytes);
    if (compression == 0xFFFF)
        return 0;
    ULONGLONG data = 0;
    if (compression == 1) {
        // The byte counts of every row of every channel, all present.
        if (!ReadRowByteCounts(bytes, (ULONGLONG)rows * channels, nullptr, data))
            return 0;
    } else if (compression == 0 && depth) {
        // Raw planes: rows of columns samples of depth bits, whole bytes.
        data = ((ULONGLONG)columns * depth + 7) / 8 * rows * channels;
    } else {
        data = (ULONGLONG)columns * rows * channels;
    }
    ULONGLONG length = data + bytes.GetPosition();
    // A length beyond 32 bits is no length a found file can have.
    return length > 0xFFFFFFFFull ? 0 : (DWORD)length;
}
