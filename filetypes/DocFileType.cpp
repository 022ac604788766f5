#include "filetypes/DocFileType.h"

const char* CDocFileType::GetExtension()
{
    return ".DOC";
}

const char* const* CDocFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".DOC", ".DOT", ".WBK", ".WIZ", ".WLL", nullptr};
    return kExtensions;
}

int CDocFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
