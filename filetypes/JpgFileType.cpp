#include "filetypes/JpgFileType.h"

const char* CJpgFileType::GetExtension()
{
    return ".JPG";
}

const char* const* CJpgFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".JPG", ".JPEG", nullptr};
    return kExtensions;
}

int CJpgFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
