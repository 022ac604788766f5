#include "preview/PictureMeasures.h"

#include <cstring>

int IsPspSignature(const BYTE* head)
{
    if (!head)
        return 0;
    BYTE signature[32] = {};
    memcpy(signature, "Paint Shop Pro Image File", 25);
    signature[25] = 0x0A;
    signature[26] = 0x1A;
    return memcmp(head, signature, 32) == 0 ? 1 : 0;
}

DWORD MeasurePspLength(CEntryReader*)
{
    return 0;
}

DWORD CPsdReader::MeasureLength(CEntryReader*, int* valid)
{
    if (valid)
        *valid = 1;
    return 0;
}
