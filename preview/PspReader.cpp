#include "preview/PictureMeasures.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"

#include <cstring>

namespace {
void BuildPspSignature(BYTE* signature)
{
    memset(signature, 0, PSP_SIGNATURE_BYTES);
    memcpy(signature, "Paint Shop Pro Image File", 25);
    signature[25] = 0x0A;
    signature[26] = 0x1A;
}

DWORD Le16(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8);
}

DWORD Le32(const BYTE* p)
{
    return Le16(p) | (Le16(p + 2) << 16);
}
}

int IsPspSignature(const BYTE* head)
{
    if (!head)
        return 0;
    BYTE signature[PSP_SIGNATURE_BYTES];
    BuildPspSignature(signature);
    return memcmp(head, signature, PSP_SIGNATURE_BYTES) == 0 ? 1 : 0;
}

int PspBlockWeight(DWORD identifier)
{
    if (identifier == 0)
        return 3;
    if (identifier <= 3)
        return 2;
    if (identifier == 4)
        return 1;
    return identifier <= PSP_MAX_BLOCK_ID ? 0 : -1;
}

int MeasurePspLength(CEntryReader* reader, unsigned* position)
{
    if (!reader)
        return 0;
    CStructureBytes bytes(reader);
    BYTE header[36] = {};
    bytes.Read(header, sizeof header);
    DWORD major = Le16(header + 32);
    const size_t blockHeader = major == 3 ? 14 : 10;
    const size_t lengthAt = major == 3 ? 10 : 6;
    WORD score = 0;
    for (bool first = true;; first = false) {
        BYTE block[14];
        size_t got = bytes.Read(block, blockHeader);
        if (got == 0 && first && major == 3)
            return 0;
        if (got != blockHeader || memcmp(block, "~BK", 4) != 0)
            break;
        int weight = PspBlockWeight(Le16(block + 4));
        if (weight < 0)
            return 0;
        score = (WORD)(score + weight);
        ULONGLONG next = bytes.GetPosition() + Le32(block + lengthAt);
        if (next > 0xFFFFFFFFull)
            break; // past any data the reader can give
        bytes.Seek(next);
        if (position)
            *position = (unsigned)next;
    }
    return score >= 3 ? 1 : 0;
}
