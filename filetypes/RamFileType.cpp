#include "filetypes/RamFileType.h"

#include "filetypes/MediaBytes.h"

#include <cctype>
#include <cstring>

const char* CRamFileType::GetExtension()
{
    return ".RAM";
}

int CRamFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size)
        return 0;
    size_t n = 0;
    while (n < (size_t)FILETYPE_HEADER_BYTES && header[n] >= 32)
        ++n;
    // Without a scheme's colon only ".rm", in either case, can make it one.
    if (!memchr(header, ':', n)) {
        for (const BYTE* p = header; p + 2 < header + n; ++p) {
            p = (const BYTE*)memchr(p, '.', (size_t)(header + n - 2 - p));
            if (!p)
                return 0;
            if ((p[1] | 0x20) == 'r' && (p[2] | 0x20) == 'm') {
                *size = (DWORD)n;
                return 1;
            }
        }
        return 0;
    }
    char line[FILETYPE_HEADER_BYTES + 1];
    for (size_t i = 0; i < n; ++i)
        line[i] = (char)tolower(header[i]);
    line[n] = 0;
    auto has = [&](const char* text) { return strstr(line, text) != nullptr; };
    bool match;
    if (has("rtsp://"))
        match = true;
    else if (has("http://") || has("pnm://"))
        match = has(".rm") || has(".smi") || has(".ra");
    else
        match = has(".rm");
    if (!match)
        return 0;
    *size = (DWORD)n;
    return 1;
}

std::string_view CRamFileType::GetLeadingBytes()
{
    // A line of text.
    static const std::string bytes = LeadingByteRange(32, 255);
    return bytes;
}
