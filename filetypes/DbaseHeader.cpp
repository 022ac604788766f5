#include "filetypes/DbaseHeader.h"

namespace {
const DWORD kMaxHeaderLength = 8192;
const DWORD kMaxRecordLength = 4096;

DWORD Le16(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8);
}

DWORD Be16(const BYTE* p)
{
    return ((DWORD)p[0] << 8) | (DWORD)p[1];
}

DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

DWORD Be32(const BYTE* p)
{
    return ((DWORD)p[0] << 24) | ((DWORD)p[1] << 16) | ((DWORD)p[2] << 8) | (DWORD)p[3];
}
}

bool ReadDbaseHeader(const BYTE* header, DbaseHeader& out)
{
    if (!header || (header[0] != 3 && header[0] != 0x30))
        return false;
    if (header[2] < 1 || header[2] > 12 || header[3] < 1 || header[3] > 31)
        return false;
    out.recordCount = Le32(header + 4);
    out.headerLength = Le16(header + 8);
    out.recordLength = Le16(header + 10);
    if (out.headerLength > kMaxHeaderLength || out.recordLength > kMaxRecordLength) {
        out.recordCount = Be32(header + 4);
        out.headerLength = Be16(header + 8);
        out.recordLength = Be16(header + 10);
        if (out.headerLength > kMaxHeaderLength || out.recordLength > kMaxRecordLength)
            return false;
    }
    if (out.recordCount == 0)
        return false;
    int n = ((int)out.headerLength - 33) / 32;
    if ((int)out.headerLength < 33 || n < 1 || n > 256)
        return false;
    out.fieldCount = n;
    return true;
}
