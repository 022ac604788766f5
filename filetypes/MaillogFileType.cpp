#include "filetypes/MaillogFileType.h"

const char* CMaillogFileType::GetExtension()
{
    return ".Maillog";
}

int CMaillogFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
