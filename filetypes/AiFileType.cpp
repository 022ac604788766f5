#include "filetypes/AiFileType.h"

const char* CAiFileType::GetExtension()
{
    return ".AI";
}

int CAiFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
