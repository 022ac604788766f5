#include "filetypes/XlsxFileType.h"

const char* CXlsxFileType::GetExtension()
{
    return ".XLSX";
}

int CXlsxFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
