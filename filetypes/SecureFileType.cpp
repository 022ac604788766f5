#include "filetypes/SecureFileType.h"

const char* CSecureFileType::GetExtension()
{
    return ".Secure";
}

int CSecureFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
