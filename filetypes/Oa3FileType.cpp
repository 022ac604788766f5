#include "filetypes/Oa3FileType.h"

const char* COa3FileType::GetExtension()
{
    return ".OA3";
}

const char* const* COa3FileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".OA3", nullptr};
    return kExtensions;
}

int COa3FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
