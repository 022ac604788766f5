#include "filetypes/DbfFileType.h"

#include "filetypes/DbaseHeader.h"

#include <cstring>

namespace {
// The first field descriptor (at 32): a name of printable characters padded
// with zeros, and a field type letter of the format.
bool HasPlausibleFirstField(const BYTE* header)
{
    const BYTE* name = header + 32;
    if (name[0] <= 0x20 || name[0] >= 0x7F)
        return false;
    int i = 1;
    for (; i < 11 && name[i]; ++i)
        if (name[i] <= 0x20 || name[i] >= 0x7F)
            return false;
    for (; i < 11; ++i)
        if (name[i])
            return false;
    return header[43] && strchr("CNDLMFBGPYTI@O+0V", header[43]) != nullptr;
}
}

const char* CDbfFileType::GetExtension()
{
    return ".DBF";
}

int CDbfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header,
                        DWORD* size, int, char*)
{
    if (!header || !size)
        return 0;
    DbaseHeader table;
    if (!ReadDbaseHeader(header, table) || !HasPlausibleFirstField(header))
        return 0;
    *size = 0;
    return 1;
}
