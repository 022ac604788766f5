#include "filetypes/MbxNetscapeFileType.h"

const char* CMbxNetscapeFileType::GetExtension()
{
    return ".MBX(Netscape)";
}

const char* const* CMbxNetscapeFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".MBX", nullptr};
    return kExtensions;
}

int CMbxNetscapeFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
