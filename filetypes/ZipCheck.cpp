#include "filetypes/ZipCheck.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"

#include <cstring>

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
            bytes.Skip(Le32(h + 14));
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
