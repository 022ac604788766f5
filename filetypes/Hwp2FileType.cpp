#include "filetypes/Hwp2FileType.h"

const char* CHwp2FileType::GetExtension()
{
    return ".HWP2";
}

const char* const* CHwp2FileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".HWP", ".HWT", ".DRT", ".BAK", nullptr};
    return kExtensions;
}

int CHwp2FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
