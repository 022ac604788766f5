#include "filetypes/PptxFileType.h"

const char* CPptxFileType::GetExtension()
{
    return ".PPTX";
}

int CPptxFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
