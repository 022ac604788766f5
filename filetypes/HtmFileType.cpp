#include "filetypes/HtmFileType.h"

const char* CHtmFileType::GetExtension()
{
    return ".HTM";
}

const char* const* CHtmFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".HTM", ".HTML", nullptr};
    return kExtensions;
}

int CHtmFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
