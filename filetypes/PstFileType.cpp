#include "filetypes/PstFileType.h"

const char* CPstFileType::GetExtension()
{
    return ".PST";
}

const char* const* CPstFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".PST", ".OST", nullptr};
    return kExtensions;
}

int CPstFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
