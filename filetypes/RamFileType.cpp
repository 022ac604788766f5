#include "filetypes/RamFileType.h"

#include "filetypes/MediaBytes.h"

#include <cctype>
#include <string>

const char* CRamFileType::GetExtension()
{
    return ".RAM";
}

int CRamFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size)
        return 0;
    std::string line;
    for (int i = 0; i < FILETYPE_HEADER_BYTES && header[i] >= 32; ++i)
        line += (char)tolower(header[i]);
    auto has = [&](const char* text) { return line.find(text) != std::string::npos; };
    bool match;
    if (has("rtsp://"))
        match = true;
    else if (has("http://") || has("pnm://"))
        match = has(".rm") || has(".smi") || has(".ra");
    else
        match = has(".rm");
    if (!match)
        return 0;
    *size = (DWORD)line.size();
    return 1;
}
