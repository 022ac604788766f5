#include "filetypes/WabFileType.h"

const char* CWabFileType::GetExtension()
{
    return ".WAB";
}

int CWabFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
