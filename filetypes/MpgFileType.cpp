#include "filetypes/MpgFileType.h"

const char* CMpgFileType::GetExtension()
{
    return ".MPG";
}

const char* const* CMpgFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".MPG", ".MPEG", ".DAT", nullptr};
    return kExtensions;
}

int CMpgFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
