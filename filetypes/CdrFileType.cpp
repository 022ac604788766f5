#include "filetypes/CdrFileType.h"

const char* CCdrFileType::GetExtension()
{
    return ".CDR";
}

int CCdrFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
