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
    char line[FILETYPE_HEADER_BYTES + 1];
    size_t n = 0;
    while (n < (size_t)FILETYPE_HEADER_BYTES && header[n] >= 32) {
        line[n] = (char)tolower(header[n]);
        ++n;
    }
    line[n] = 0;
    // Every answer needs a dot (".rm", ".smi", ".ra") or a scheme's colon.
    if (!memchr(line, '.', n) && !memchr(line, ':', n))
        return 0;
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
