#include "filetypes/HwpFileType.h"

const char* CHwpFileType::GetExtension()
{
    return ".HWP (97 ~ 3.0)";
}

const char* const* CHwpFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".HWP", ".HWT", ".BAK", nullptr};
    return kExtensions;
}

int CHwpFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
