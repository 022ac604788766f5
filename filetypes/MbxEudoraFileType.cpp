#include "filetypes/MbxEudoraFileType.h"

const char* CMbxEudoraFileType::GetExtension()
{
    return ".MBX(Eudora)";
}

const char* const* CMbxEudoraFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".MBX", nullptr};
    return kExtensions;
}

int CMbxEudoraFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
