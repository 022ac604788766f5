#include "filetypes/Dbf3FileType.h"

#include "filetypes/DbaseHeader.h"

#include <cstring>

const char* CDbf3FileType::GetExtension()
{
    return ".DBF3";
}

int CDbf3FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header,
                         DWORD* size, int, char* name)
{
    if (!header || !size)
        return 0;
    if (name) {
        const char* dot = strrchr(name, '.');
        if (dot && HasListedExtension(dot))
            return 1;
    }
    DbaseHeader table;
    if (!ReadDbaseHeader(header, table))
        return 0;
    const int n = table.fieldCount;
    if (n * 32 + 32 <= 511 && header[n * 32 + 32] != 0x0D)
        return 0;
    // Bytes 12 to 15 are zero, or hold the field's place in the record as
    // several writers store it.
    DWORD place = 1;
    for (int i = 0; i < n && 32 + (i + 1) * 32 <= FILETYPE_HEADER_BYTES; ++i) {
        const BYTE* field = header + 32 + i * 32;
        if (!strchr("CNDLM", field[11]) || field[11] == 0 || field[16] == 0)
            return 0;
        DWORD stored = (DWORD)field[12] | ((DWORD)field[13] << 8) | ((DWORD)field[14] << 16) | ((DWORD)field[15] << 24);
        if (stored != 0 && stored != place)
            return 0;
        for (int b = 18; b < 32; ++b)
            if (field[b] != 0)
                return 0;
        place += field[16];
    }
    ULONGLONG length = (ULONGLONG)n * 32 + (ULONGLONG)table.recordCount * table.recordLength + 34;
    if (length > 0xFFFFFFFFull)
        return 0;
    *size = (DWORD)length;
    return 1;
}
