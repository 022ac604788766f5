#include "filetypes/PdfFileType.h"

const char* CPdfFileType::GetExtension()
{
    return ".PDF";
}

int CPdfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
