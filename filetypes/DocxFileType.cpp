#include "filetypes/DocxFileType.h"

const char* CDocxFileType::GetExtension()
{
    return ".DOCX";
}

int CDocxFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
