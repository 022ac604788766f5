#include "filetypes/TxtFileType.h"

#include "core/TextSniff.h"

const char* CTxtFileType::GetExtension()
{
    return ".TXT";
}

int CTxtFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    // The whole header, and not a byte past it.
    if (!header || !size || !IsAllTextChars(header, FILETYPE_HEADER_BYTES))
        return 0;
    *size = 0;
    return 1;
}
