/*
 * Supplies only the name and the nullptr-ended extension list: Match returns 0 for every header
 * and leaves size untouched.
 */
#include "filetypes/JtdFileType.h"

const char* CJtdFileType::GetExtension()
{
    return ".JTD";
}

const char* const* CJtdFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".JTD", nullptr};
    return kExtensions;
}

int CJtdFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
