#include "filetypes/BmpFileType.h"

#include "engine/CorvessaDoc.h"

namespace {
DWORD Le16(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8);
}

DWORD Le32(const BYTE* p)
{
    return Le16(p) | (Le16(p + 2) << 16);
}
}

const char* CBmpFileType::GetExtension()
{
    return ".BMP";
}

int CBmpFileType::IsApplicable(CCorvessaDoc* doc)
{
    if (!doc)
        return 0;
    return doc->m_recogniserOptions[0] || !doc->m_recogniserOptions[1] ? 1 : 0;
}

int CBmpFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || Le16(header) != 0x4D42)
        return 0;
    if (!IsApplicable(doc)) {
        *size = 0;
        return 1;
    }
    DWORD width, height, bits;
    switch (Le32(header + 14)) {
    case 12:
        width = Le16(header + 18);
        height = Le16(header + 20);
        bits = Le16(header + 24);
        break;
    case 40:
    case 108: // the version 4 and 5 headers begin as the 40-byte one
    case 124:
        width = Le32(header + 18);
        height = Le32(header + 22);
        // A negative height stores the rows top down.
        if ((LONG)height < 0)
            height = 0u - height;
        bits = Le16(header + 28);
        break;
    default:
        return 0;
    }
    if (!width || !height || !bits || bits > 32)
        return 0;
    ULONGLONG rowBytes = ((ULONGLONG)width * bits / 8 + 3) / 4 * 4;
    ULONGLONG length = Le32(header + 2);
    if (!length)
        length = Le32(header + 10) + rowBytes * height;
    // A length that 32 bits cannot hold leaves the default size.
    *size = length <= 0xFFFFFFFFull ? (DWORD)length : 0;
    return 1;
}
