#include "filetypes/ContactXmlFileType.h"

const char* CContactXmlFileType::GetExtension()
{
    return ".ContactXML";
}

int CContactXmlFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
