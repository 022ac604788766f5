#include "filetypes/RafFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* CRafFileType::GetExtension()
{
    return ".RAF";
}

int CRafFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || !size || memcmp(header, "FUJIFILMCCD-RAW", 15) != 0) {
        if (size)
            *size = 0;
        return 0;
    }
    ParseRawDate((const char*)header + 342, FILETYPE_HEADER_BYTES - 342, &m_foundDate);
    if (!measure) {
        *size = 0;
        return 1;
    }
    auto be32 = [&](int at) {
        return (DWORD)header[at] << 24 | (DWORD)header[at + 1] << 16 | (DWORD)header[at + 2] << 8 | header[at + 3];
    };
    ULONGLONG value = (ULONGLONG)be32(100) + be32(104);
    *size = value > 0xFFFFFFFFull ? 0 : (DWORD)value;
    return 1;
}

int CRafFileType::GetDate(SYSTEMTIME* out)
{
    if (out)
        *out = m_foundDate;
    return 1;
}
