#include "filetypes/PptFileType.h"

const char* CPptFileType::GetExtension()
{
    return ".PPT";
}

const char* const* CPptFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".POT", ".PPA", ".PPS", ".PPT", ".PWZ", nullptr};
    return kExtensions;
}

int CPptFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
